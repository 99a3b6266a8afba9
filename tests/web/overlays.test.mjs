// The panels over the page as a user meets them at the editor's own size: MAP never takes their
// clicks, no page shortcut fires behind them, a drag that selects text never closes one, the page
// fills its window whatever is opened, and the bar's modified mark shows beside any name.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  clickAt, dragAt, inLiveSession, pointOf, presetInBar, readHomeFile, sleep, typeText, userPresetFile,
} from "./harness.mjs";

const longName = "A Very Long Preset Name That Goes On And On Past The Bar Edge";
const presetFiles = {
  "Presets/long.preset": userPresetFile({ uuid: "user-long", name: longName, category: "Texture", tags: ["lush"] }),
  "Presets/mine.preset": userPresetFile({ uuid: "user-mine", name: "Mine", category: "Texture" }),
};
const withPresets = (body) => inLiveSession(presetFiles, body, { ready: presetInBar });

const shown = (page, id) => page.evaluate((id) => !document.getElementById(id).hidden, id);
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? "");
const bodyHas = (page, name) => page.evaluate((name) => document.body.classList.contains(name), name);
const storedSettings = async (home) => JSON.parse(await readHomeFile(home, "ui-settings.json") ?? "{}");

async function openBrowser(session) {
  if (!await shown(session.page, "presetBrowser")) await clickAt(session.page, "#preset-name");
  await session.page.waitForSelector("#preset-list .preset-row");
}

async function clearField(page) {
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
}

// A row of the browser's list whose centre lies over a control the map marks, as its key.
const rowOverMapTarget = (page) => page.evaluate(() => {
  for (const row of document.querySelectorAll("#preset-list .preset-row:not(.current)")) {
    const box = row.querySelector(".row-name").getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (!row.contains(document.elementFromPoint(x, y))) continue;
    if (document.elementsFromPoint(x, y).some((element) => element.closest(".map-target"))) return row.dataset.key;
  }
  return null;
});

test("with MAP on, the browser loads a preset on a row over a mapped knob, and its fields and the dialog's take the keyboard", () =>
  withPresets(async (session) => {
    const { page } = session;
    await clickAt(page, "#mapBtn");
    assert.ok(await bodyHas(page, "mode-map"));
    await openBrowser(session);
    const key = await rowOverMapTarget(page);
    assert.ok(key, "a row lies over a mapped control");
    const name = await page.textContent(`.preset-row[data-key="${key}"] .row-name`);
    await clickAt(page, `.preset-row[data-key="${key}"] .row-name`);
    await session.waitFor(async () => (await page.textContent("#preset-title")) === name, { what: `${name} loaded` });
    assert.equal(await shown(page, "flower"), false, "no flower opened under the browser");

    await openBrowser(session);
    await clickAt(page, "#preset-search");
    await typeText(page, "comb");
    assert.equal(await page.inputValue("#preset-search"), "comb");
    await clearField(page);
    await page.keyboard.press("Escape");

    await clickAt(page, "#preset-save-as");
    for (const [field, typed] of [["dialog-category", "Texture"], ["dialog-tags", "dark"], ["dialog-description", "late night"]]) {
      await clickAt(page, `#${field}`);
      assert.equal(await focusedId(page), field);
      await typeText(page, typed);
      assert.equal(await page.inputValue(`#${field}`), typed);
    }
    await clickAt(page, "#dialog-cancel");
    assert.ok(await bodyHas(page, "mode-map"), "the map stayed on throughout");
  }));

test("page shortcuts never fire behind the tour, Settings or the browser, and typing in the browser searches", async () => {
  // No tourSeen: the tour greets this start, on its first (Easy) step.
  await inLiveSession({ ...presetFiles, "ui-settings.json": JSON.stringify({ mode: "easy" }) }, async (session) => {
    const { page } = session;
    await page.keyboard.press("m");
    await sleep(200);
    assert.equal(await bodyHas(page, "mode-map"), false, "M during the tour");
    assert.equal(await bodyHas(page, "mode-easy"), true, "still Easy during the tour");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.getElementById("tour").hidden);
    assert.notEqual((await storedSettings(session.home)).mode, "pro");

    await clickAt(page, "#habitat");
    await page.waitForFunction(() => !document.getElementById("settings").hidden);
    await page.keyboard.press("m");
    await sleep(200);
    assert.equal(await bodyHas(page, "mode-map"), false, "M with Settings open");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.getElementById("settings").hidden);

    // The browser opens with the current preset's row in view and the search field ready.
    const { presets } = await session.callNative("getPresetList");
    const last = presets.filter((preset) => preset.source === "factory").map((preset) => preset.name).sort().at(-1);
    await session.callNative("loadPreset", presets.find((preset) => preset.name === last).uuid);
    await session.waitFor(async () => (await page.textContent("#preset-title")) === last, { what: `${last} loaded` });
    await openBrowser(session);
    await pointOf(page, ".preset-row.current .row-name");
    assert.equal(await focusedId(page), "preset-search");

    await clickAt(page, page.locator("#facet-categories .facet-item").nth(1));
    assert.equal(await focusedId(page), "preset-search", "focus after a facet click");
    await typeText(page, "moody");
    assert.equal(await page.inputValue("#preset-search"), "moody");
    await clickAt(page, "#preset-clear");
    assert.equal(await page.inputValue("#preset-search"), "");
    await clickAt(page, page.locator("#preset-list .preset-row .row-star").first());
    await typeText(page, "air");
    assert.equal(await page.inputValue("#preset-search"), "air", "keys typed after a click on a row's star");
    assert.equal(await bodyHas(page, "mode-map"), false);
    assert.equal(await bodyHas(page, "mode-easy"), true);
    assert.notEqual((await storedSettings(session.home)).mode, "pro");
  });
});

test("a drag that selects text and ends on the backdrop keeps the dialog and the browser open", () =>
  withPresets(async (session) => {
    const { page } = session;
    const pluginLeft = await page.evaluate(() => document.querySelector(".plugin").getBoundingClientRect().left);
    // Types into the panel's focused field, drags from it past the panel onto the backdrop, and
    // checks that the panel and the text stay; then a click on the backdrop itself closes the panel.
    const typeAndDragOut = async (panel, field, typed) => {
      await typeText(page, typed);
      const point = await pointOf(page, field);
      await dragAt(page, field, pluginLeft + 3 - point.x, 0, { steps: 8 });
      assert.equal(await shown(page, panel), true, `${panel} after the drag`);
      assert.equal(await page.inputValue(field), typed);
      await clickAt(page, `#${panel}`, { position: { x: 3, y: 3 } });
      assert.equal(await shown(page, panel), false, `${panel}: a click on the backdrop closes`);
    };

    await clickAt(page, "#preset-save-as");
    await typeAndDragOut("saveDialog", "#dialog-name", "Keep me");
    await openBrowser(session);
    await typeAndDragOut("presetBrowser", "#preset-search", "air");
  }));

test("the modified mark shows beside a long name, which gives way with an ellipsis", () =>
  withPresets(async (session) => {
    const { page } = session;
    await session.callNative("loadPreset", "user-long");
    await session.waitFor(async () => (await page.textContent("#preset-title")) === longName, { what: "the long name in the bar" });
    await session.control("setParameter", { param: "cutoff", value: 2000 });
    await session.waitFor(async () => (await page.textContent("#preset-dirty")) === "*", { what: "the modified mark" });
    await pointOf(page, "#preset-dirty");
    const geometry = await page.evaluate(() => {
      const bar = document.getElementById("preset-name").getBoundingClientRect();
      const mark = document.getElementById("preset-dirty").getBoundingClientRect();
      const title = document.getElementById("preset-title");
      return { inside: mark.left >= bar.left && mark.right <= bar.right, cut: title.scrollWidth > title.clientWidth,
        ellipsis: getComputedStyle(title).textOverflow };
    });
    assert.deepEqual(geometry, { inside: true, cut: true, ellipsis: "ellipsis" });
  }));

test("the page fills its window after any sequence of tabs, modes and scales; a tab never resizes it", async () => {
  await inLiveSession({ "ui-settings.json": JSON.stringify({ mode: "easy", tourSeen: true }) }, async (session) => {
    const { page } = session;
    const sizeRequests = () => session.nativeCalls.filter((call) => call.name === "setEditorSize").length;
    const fills = () => page.evaluate(() => {
      const box = document.querySelector(".plugin").getBoundingClientRect();
      const scale = Number(getComputedStyle(document.documentElement).getPropertyValue("--uiscale"));
      return { width: Math.abs(box.width - innerWidth) <= 1.5, height: Math.abs(box.height - innerHeight) <= 1.5, scale };
    });
    let userScale = 1;
    const settle = async (what) => {
      await sleep(150);
      await session.waitFor(async () => {
        const now = await fills();
        return now.width && now.height && Math.abs(now.scale - userScale) < 0.002;
      }, { what: `the page filling its window after ${what}`, timeoutMs: 4000 });
    };
    const tab = async (name) => {
      const before = sizeRequests();
      await clickAt(page, `.sec-tab[data-tab="${name}"]`);
      await settle(`tab ${name}`);
      assert.equal(sizeRequests(), before, `tab ${name} asked for another size`);
    };
    const mode = async () => {
      await clickAt(page, "#modeToggle");
      await settle("a mode switch");
    };
    const scale = async (value) => {
      await clickAt(page, "#habitat");
      await clickAt(page, `#settings [data-setting="uiScale"][data-value="${value}"]`);
      userScale = value;
      await clickAt(page, "#cfgClose");
      await settle(`scale ${value}`);
    };
    await settle("the start");
    await mode();
    await tab("mod1");
    await tab("fx");
    await tab("mod2");
    await mode();
    await mode();
    await tab("mod1");
    await scale(1.3);
    await tab("fx");
    await mode();
    await scale(1);
    await mode();
    await tab("mod2");
  });
});
