// The preset browser, the preset bar, the routing slots and the flowers by keyboard and as a screen
// reader finds them, in Chromium against the real editor: keys and wheel notches where things are
// drawn, what the live region says, Chromium's accessibility tree and the gestures the host sees.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import path from "node:path";
import {
  accessibilityNodes, clickAt, gesturesUntilEnd, hoverAt, inLiveSession, presetInBar, productFolder, readHomeFile, typeText, userPresetFile,
} from "./harness.mjs";

const userPresets = [
  { uuid: "user-alpha", name: "Alpha", category: "Texture" },
  { uuid: "user-beta", name: "Beta", category: "Subtle" },
];
const presetFiles = Object.fromEntries(userPresets.map((preset) => [`Presets/${preset.uuid}.preset`, userPresetFile(preset)]));

const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return {
    id: element.id, className: element.getAttribute("class") ?? "", label: element.getAttribute("aria-label") ?? "",
    row: element.closest(".preset-row")?.dataset.key ?? "", text: element.textContent,
  };
});
const announced = (page) => page.evaluate(() => document.getElementById("announcer")?.textContent ?? "");
const shown = (page, id) => page.evaluate((id) => !document.getElementById(id).hidden, id);

// Tab from wherever the focus is until `selector` has it, as a keyboard user gets there.
async function tabTo(page, selector, { back = false, most = 40 } = {}) {
  for (let press = 0; press < most; ++press) {
    if (await page.evaluate((selector) => document.activeElement.matches(selector), selector)) return;
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
  }
  assert.fail(`${selector} is not reached by ${back ? "Shift+Tab" : "Tab"} (the focus is on ${JSON.stringify(await focused(page))})`);
}

async function waitAnnounced(session, expected) {
  await session.waitFor(async () => (await announced(session.page)) === expected, { what: () => `"${expected}" in the live region` });
}

test("the browser by keys: opened from the bar, rows walked, a row loaded and announced, its star, REN and DEL reached", () =>
  inLiveSession(presetFiles, async (session) => {
    const { page } = session;
    await tabTo(page, "#preset-name");
    assert.match((await focused(page)).label, /^Preset browser, current preset /);
    await page.keyboard.press("Enter");
    assert.equal(await shown(page, "presetBrowser"), true);
    assert.equal((await focused(page)).id, "preset-search");

    // The walk: down from the search, to the ends and back up into the search. Each row reached shows whole in the list.
    const rowKeys = await page.$$eval("#preset-list .preset-row", (rows) => rows.map((row) => row.dataset.key));
    const rowShown = () => page.evaluate(() => {
      const list = document.getElementById("preset-list").getBoundingClientRect();
      const row = document.activeElement.closest(".preset-row").getBoundingClientRect();
      return row.top >= list.top - 0.5 && row.bottom <= list.bottom + 0.5;
    });
    for (const [key, expected] of [["ArrowDown", 0], ["ArrowDown", 1], ["End", rowKeys.length - 1], ["ArrowUp", rowKeys.length - 2], ["Home", 0]]) {
      await page.keyboard.press(key);
      const now = await focused(page);
      assert.deepEqual([now.row, now.className], [rowKeys[expected], "row-name"], `after ${key}`);
      assert.equal(await rowShown(), true, `the row after ${key} shows in the list`);
    }
    await page.keyboard.press("ArrowUp");
    assert.equal((await focused(page)).id, "preset-search");

    // A letter goes to the search; from there the arrow reaches the row it leaves.
    await typeText(page, "Alp");
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await focused(page), { id: "", className: "row-name", label: "", row: "user-alpha", text: "Alpha" });

    // Shift+Tab to the row's star and Tab on to REN and DEL, each saying which preset; then out of the list.
    await page.keyboard.press("Shift+Tab");
    assert.equal((await focused(page)).label, "Favorite, Alpha");
    await page.keyboard.press("Space");
    await session.waitFor(() => page.$eval("#preset-list .preset-row[data-key=user-alpha] .row-star", (star) => star.getAttribute("aria-pressed") === "true"),
      { what: "Alpha a favourite" });
    assert.deepEqual((await focused(page)).label, "Favorite, Alpha", "the rebuilt row keeps the focus on its star");
    assert.equal(await page.inputValue("#preset-search"), "Alp", "Space pressed the star and typed nothing");
    for (const label of ["Alpha", "Rename, Alpha", "Delete, Alpha"]) {
      await page.keyboard.press("Tab");
      const now = await focused(page);
      assert.equal(now.label || now.text, label);
    }
    await page.keyboard.press("Tab");
    assert.equal((await focused(page)).row, "", "one row's buttons are the list's only Tab stops");

    // REN by keyboard opens the dialog on the preset; Escape gives the keyboard back to REN.
    await tabTo(page, ".row-rename", { back: true });
    await page.keyboard.press("Enter");
    assert.equal(await shown(page, "saveDialog"), true);
    assert.equal(await page.inputValue("#dialog-name"), "Alpha");
    await page.keyboard.press("Escape");
    assert.equal((await focused(page)).label, "Rename, Alpha");

    // Enter on the row's name loads it, closes the browser and says so once the bar shows it.
    await tabTo(page, ".row-name", { back: true });
    await page.keyboard.press("Enter");
    await waitAnnounced(session, "Preset loaded: Alpha");
    assert.equal(await page.textContent("#preset-title"), "Alpha");
    assert.equal(await shown(page, "presetBrowser"), false);
    assert.deepEqual(session.nativeCalls.filter(({ name }) => name === "loadPreset").map(({ params }) => params), [["user-alpha"]]);
    assert.deepEqual(session.nativeCalls.filter(({ name }) => name === "setFavorite").map(({ params }) => params), [["user-alpha", true]]);
  }, { ready: presetInBar }));

test("the bar's loads are announced with the name the bar then shows, and a load that fails is announced too", () =>
  inLiveSession(presetFiles, async (session) => {
    const { page } = session;
    await session.callNative("loadPreset", "user-alpha");
    await session.waitFor(async () => (await page.textContent("#preset-title")) === "Alpha", { what: "Alpha in the bar" });
    await tabTo(page, "#preset-next");
    await page.keyboard.press("Enter");
    await session.waitFor(async () => (await page.textContent("#preset-title")) !== "Alpha", { what: "the next preset in the bar" });
    const next = await page.textContent("#preset-title");
    await waitAnnounced(session, `Preset loaded: ${next}`);
    assert.equal(await page.getAttribute("#preset-name", "aria-label"), `Preset browser, current preset ${next}`);

    await session.control("setParameter", { param: "cutoff", value: 2345 });
    await session.waitFor(async () => (await page.getAttribute("#preset-name", "aria-label")) === `Preset browser, current preset ${next}, modified`,
      { what: "the modified preset in the name's label" });

    await tabTo(page, "#preset-init");
    assert.equal(await page.getAttribute("#preset-init", "aria-label"), "Load Init Preset");
    await page.keyboard.press("Enter");
    await waitAnnounced(session, "Preset loaded: Init");

    // A preset whose file went away after the list was read cannot be loaded.
    await clickAt(page, "#preset-name");
    await rm(path.join(productFolder(session.home), "Presets/user-beta.preset"));
    assert.equal(await readHomeFile(session.home, "Presets/user-beta.preset"), null);
    await typeText(page, "Beta");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await waitAnnounced(session, "Preset could not be loaded: Beta");
  }, { ready: presetInBar }));

// The accessibility tree below the first node of `role` named `name`, as {role, name, pressed, children}.
async function axSubtree(page, role, name) {
  const nodes = await accessibilityNodes(page);
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const shape = (node) => {
    const children = (node.childIds ?? []).map((id) => byId.get(id)).filter(Boolean).flatMap((child) =>
      (child.ignored || ["generic", "none", "InlineTextBox"].includes(child.role?.value) ? shape(child).children : [shape(child)]));
    const pressed = node.properties?.find((property) => property.name === "pressed")?.value.value;
    return { role: node.role?.value, name: node.name?.value ?? "", ...(pressed === undefined ? {} : { pressed }), children };
  };
  const root = nodes.find((node) => !node.ignored && node.role?.value === role && node.name?.value === name);
  assert.ok(root, `no ${role} named "${name}" in the accessibility tree`);
  return shape(root);
}

test("to a reader the browser is a dialog holding a list of presets, each with its own named buttons, the current one marked", () =>
  inLiveSession(presetFiles, async (session) => {
    const { page } = session;
    await session.callNative("loadPreset", "user-beta");
    await session.waitFor(async () => (await page.textContent("#preset-title")) === "Beta", { what: "Beta in the bar" });
    await clickAt(page, "#preset-name");
    await session.waitFor(() => page.evaluate(() => document.querySelectorAll("#preset-list .preset-row").length > 2), { what: "the list" });
    await axSubtree(page, "dialog", "Preset browser");

    const list = await axSubtree(page, "list", "Presets");
    const items = list.children.filter((child) => child.role === "listitem");
    const names = await page.$$eval("#preset-list .preset-row .row-name", (rows) => rows.map((row) => row.textContent));
    assert.equal(items.length, names.length, "one list item per row");
    const buttons = (item) => item.children.filter((child) => child.role === "button").map(({ name, pressed }) => (pressed === undefined ? name : `${name} [${pressed}]`));
    assert.deepEqual(items.map(buttons).slice(-2), [
      ["Favorite, Alpha [false]", "Alpha", "Rename, Alpha", "Delete, Alpha"],
      ["Favorite, Beta [false]", "Beta", "Rename, Beta", "Delete, Beta"],
    ]);
    assert.ok(items.every((item, i) => buttons(item)[1] === names[i]), "every row loads by a button named for its preset");
    assert.ok(list.children.some((child) => child.role === "StaticText" && child.name === "MY PRESETS"), "the section's title is read in the list");

    // Chromium keeps aria-current out of the tree it reports; the button carries it.
    assert.deepEqual(await page.$$eval("#preset-list [aria-current]", (marked) => marked.map((element) => `${element.textContent} ${element.getAttribute("aria-current")}`)),
      ["Beta true"]);
  }, { ready: presetInBar }));

// ---------------------------------------------------------------- routing slots and flowers

const slotsReady = () => typeof window.__mapFlower === "object" && document.querySelectorAll("[data-slots=lfo] .slot-target").length === 4
  && document.querySelector("[data-slots=lfo] .slot-target").textContent === "CUT";
const uiSettings = (uiScale) => ({ "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true, uiScale }) });

const gesturePairs = async (session, param) => (await gesturesUntilEnd(session, [param])).map(({ param, kind }) => `${param} ${kind}`).sort();
const plainDepth = (session, param) => session.control("getParameter", { param });
const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-3, `${what}: ${actual}, expected ${expected}`);

// A run of keys, a wheel notch and Delete on a focused depth slider: one gesture each, the depth
// moving by a hundredth of its two-unit range per key or notch.
const stepCases = [
  { what: "three arrows up", keys: ["ArrowUp", "ArrowUp", "ArrowUp"], by: 0.06 },
  { what: "a wheel notch up", wheel: -100, by: 0.02 },
  { what: "Page Down", keys: ["PageDown"], by: -0.2 },
  { what: "Delete", keys: ["Delete"], to: 0 },
];

async function stepsMoveDepth(t, session, selector, param) {
  for (const { what, keys = [], wheel, by, to } of stepCases) {
    await t.test(what, async () => {
      const from = await plainDepth(session, param);
      await session.control("takeGestures");
      for (const key of keys) await session.page.keyboard.press(key);
      if (wheel) {
        await hoverAt(session.page, selector);
        await session.page.mouse.wheel(0, wheel);
      }
      assert.deepEqual(await gesturePairs(session, param), [`${param} begin`, `${param} end`]);
      near(await plainDepth(session, param), to ?? from + by, what);
    });
  }
}

for (const uiScale of [1, 1.3]) {
  test(`a slot by keyboard at scale ${uiScale}: its amount steps by keys and the wheel, its target is chosen in the chooser`, (t) =>
    inLiveSession(uiSettings(uiScale), async (session) => {
      const { page } = session;
      await clickAt(page, ".sec-tab[data-tab=mod1]");
      await session.control("setParameter", { param: "lfoToCutoff", value: 0.2 });
      const amount = "[data-slots=lfo] .slot:first-child .slot-amount";
      await session.waitFor(async () => (await page.getAttribute(amount, "aria-valuetext")) === "+20", { what: "the amount's value" });
      assert.deepEqual(await page.$eval(amount, (element) => [element.getAttribute("role"), element.getAttribute("aria-label"), element.tabIndex]),
        ["slider", "Amount, Cutoff, LFO 1", 0]);
      await clickAt(page, amount);
      await stepsMoveDepth(t, session, amount, "lfoToCutoff");

      await session.control("setParameter", { param: "lfoToCutoff", value: 0.3 });
      await tabTo(page, "[data-slots=lfo] .slot:first-child .slot-target", { back: true });
      assert.equal((await focused(page)).label, "Slot 1, Cutoff, LFO 1");
      await page.keyboard.press("Enter");
      assert.equal((await focused(page)).label, "Cutoff", "the focus opens on the target shown");
      await page.keyboard.press("Escape");
      assert.deepEqual([(await focused(page)).label, await shown(page, "chooser-lfo-0")], ["Slot 1, Cutoff, LFO 1", false]);

      // Below the cutoff comes the resonance, which slot 2 shows: the arrow passes over it.
      await page.keyboard.press("Space");
      await session.control("takeGestures");
      await page.keyboard.press("ArrowDown");
      assert.equal((await focused(page)).label, "Drive");
      await page.keyboard.press("Enter");
      assert.deepEqual(await gesturePairs(session, "lfoToCutoff"), ["lfoToCutoff begin", "lfoToCutoff end"]);
      near(await plainDepth(session, "lfoToCutoff"), 0, "the replaced depth");
      await session.waitFor(async () => (await focused(page)).label === "Slot 1, Drive, LFO 1", { what: "the focus back on the slot, now Drive" });
    }, { ready: slotsReady, timeoutMs: 10_000 }));

  test(`flowers by keyboard at scale ${uiScale}: the chip's and the map's open on their first petal, which keys and the wheel move; Escape gives the focus back`, (t) =>
    inLiveSession(uiSettings(uiScale), async (session) => {
      const { page } = session;
      await clickAt(page, ".sec-tab[data-tab=mod1]");
      for (const [param, value] of Object.entries({ lfoToCutoff: 0.2, lfoToReso: 0.3, lfoToFbAmount: -0.4, lfoToTilt: 0.5, lfoToAmount: 0.6 }))
        await session.control("setParameter", { param, value });
      const chip = "[data-slots=lfo] .slot-chip";
      await session.waitFor(async () => (await page.getAttribute(chip, "aria-label")) === "1 more target, LFO 1", { what: "the chip named" });
      await clickAt(page, "[data-slots=lfo] .slot:nth-child(4) .slot-amount");
      await tabTo(page, chip);
      await page.keyboard.press("Enter");
      const petal = () => page.evaluate(() => {
        const element = document.activeElement;
        return element.classList.contains("petal")
          ? `${element.getAttribute("role")} ${element.getAttribute("aria-label")}: ${element.getAttribute("aria-valuetext")}` : "";
      });
      assert.equal(await petal(), "slider Amount, Cutoff, LFO 1: +20");
      await stepsMoveDepth(t, session, "#flower .petal[data-param=lfoToCutoff]", "lfoToCutoff");
      // Delete left the cutoff unrouted, so a slot took the hidden target and the chip went away with
      // nothing left to show: routed again, the cutoff is the one the chip stands for.
      await session.control("setParameter", { param: "lfoToCutoff", value: 0.2 });
      await session.waitFor(() => page.$eval(chip, (element) => !element.hidden), { what: "the chip back" });
      const walk = [["Tab", "Resonance, LFO 1"], ["Shift+Tab", "Cutoff, LFO 1"], ["Shift+Tab", "Noise FM amount, LFO 1"], ["Tab", "Cutoff, LFO 1"]];
      for (const [key, route] of walk) {
        await page.keyboard.press(key);
        assert.match(await petal(), new RegExp(`^slider Amount, ${route.replace("/", "\\/")}:`), `after ${key}`);
      }
      await page.keyboard.press("Escape");
      assert.equal(await page.evaluate(() => window.__mapFlower.isOpen()), false);
      assert.equal((await focused(page)).label, "1 more target, LFO 1");

      // In the map a focused control opens its flower by Enter; its petals name the route from the source.
      await clickAt(page, ".sec-tab[data-tab=fx]");
      await clickAt(page, ".body-grid [data-param=resonance] .dial");
      await page.keyboard.press("m");
      assert.equal(await page.evaluate(() => document.body.classList.contains("mode-map")), true);
      await page.keyboard.press("Enter");
      assert.equal(await petal(), "slider Amount, Resonance, LFO 1: +30");
      await page.keyboard.press("Tab");
      await session.control("takeGestures");
      await page.keyboard.press("ArrowUp");
      assert.deepEqual(await gesturePairs(session, "lfo2ToReso"), ["lfo2ToReso begin", "lfo2ToReso end"]);
      near(await plainDepth(session, "lfo2ToReso"), 0.02, "LFO 2 to the resonance");
      await page.keyboard.press("Escape");
      assert.equal(await page.evaluate(() => document.activeElement.dataset.param), "resonance");
    }, { ready: slotsReady, timeoutMs: 10_000 }));
}
