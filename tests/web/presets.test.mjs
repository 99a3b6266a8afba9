// The preset bar, browser and dialog in Chromium against the real editor and its preset manager.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  clickAt, makeHome, openSession, presetInBar, readHomeFile, removeHome, sleep, typeText, userPresetFile as userPreset, wheelUntilShown,
} from "./harness.mjs";

const hostile = {
  uuid: "user-hostile", name: `<img src=x onerror="window.__injected = true">`, category: "<b>Bold</b>",
  tags: ["<i>x</i>"], description: "<script>window.__injected = true</script>", author: "<u>me</u>",
};
const userPresets = [
  { uuid: "user-alpha", name: "Alpha", category: "Texture", tags: ["dark", "wide"], description: "first" },
  { uuid: "user-beta", name: "Beta", category: "Subtle", tags: ["dark"] },
  { uuid: "user-gamma", name: "Gamma", category: "Texture", tags: ["wide", "lush"] },
  hostile,
];
const presetFiles = Object.fromEntries(userPresets.map((preset) => [`Presets/${preset.uuid}.preset`, userPreset(preset)]));

let session;
let page;
let home;

before(async () => {
  home = await makeHome(presetFiles);
  session = await openSession({ home });
  page = session.page;
  await session.ready;
  await session.waitFor(() => page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
  await session.waitFor(() => page.evaluate(presetInBar),
    { what: "the current preset in the bar" });
});

after(async () => {
  assert.deepEqual({ pageErrors: session.pageErrors, protocolErrors: session.protocolErrors }, { pageErrors: [], protocolErrors: [] });
  await session.close();
  await removeHome(home);
});

const callsNamed = (name) => session.nativeCalls.filter((call) => call.name === name).map((call) => call.params);
const keyboardOwner = async () => (await session.control("editor")).keyboardOwner;
const shown = (id) => page.evaluate((id) => !document.getElementById(id).hidden, id);
const row = (uuid) => `#preset-list .preset-row[data-key="${uuid}"]`;

async function keyboardWith(owner) {
  await session.waitFor(async () => (await keyboardOwner()) === owner, { what: `the keyboard with the ${owner}` });
}

async function openBrowser() {
  if (!await shown("presetBrowser")) await clickAt(page, "#preset-name");
  await page.waitForSelector("#preset-list > *");
}

async function closeBrowser() {
  if (await shown("presetBrowser")) await clickAt(page, "#browser-close");
}

async function resetFilters() {
  await openBrowser();
  if (await page.isVisible("#preset-clear")) await clickAt(page, "#preset-clear");
}

// The user presets alone, so that their rows show without scrolling past the factory bank. The
// source choice is at the foot of the facet rail, which scrolls in the smaller Easy window.
async function showMyPresets() {
  await resetFilters();
  await wheelUntilShown(page, "#facet-sources >> text=My Presets");
  await clickAt(page, "#facet-sources >> text=My Presets");
}

// Replaces the text of a field as a user does: click, select all, type.
async function typeInto(selector, text) {
  await clickAt(page, selector);
  await page.keyboard.press("ControlOrMeta+A");
  await typeText(page, text);
}

const listed = () => page.$$eval("#preset-list > *", (rows) =>
  rows.map((row) => row.classList.contains("preset-row") ? row.querySelector(".row-name").textContent : `[${row.textContent}]`));

test("names, categories, tags and descriptions from files show as text and make no element", async () => {
  await resetFilters();
  const texts = await page.evaluate((uuid) => {
    const target = document.querySelector(`.preset-row[data-key="${uuid}"]`);
    return {
      name: target.querySelector(".row-name").textContent,
      category: target.querySelector(".row-category").textContent,
      tagChips: [...document.querySelectorAll("#facet-tags button")].map((chip) => chip.textContent),
      categories: [...document.querySelectorAll("#facet-categories .facet-item span:first-child")].map((item) => item.textContent),
    };
  }, hostile.uuid);
  assert.equal(texts.name, hostile.name);
  assert.equal(texts.category, hostile.category);
  assert.ok(texts.tagChips.includes("<i>x</i>"));
  assert.ok(texts.categories.includes("<b>Bold</b>"));

  await showMyPresets();
  await clickAt(page, `${row(hostile.uuid)} .row-rename`);
  assert.deepEqual(await page.evaluate(() => [document.getElementById("dialog-name").value, document.getElementById("dialog-description").value]),
    [hostile.name, hostile.description]);
  await clickAt(page, "#dialog-cancel");
  await session.callNative("loadPreset", hostile.uuid);
  await session.waitFor(async () => (await page.textContent("#preset-title")) === hostile.name, { what: "the hostile name in the bar" });

  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll("img, b, i, u, .plugin script").length, window.__injected]),
    [1, undefined], "only the word mark is an element of its own");
});

test("facets filter the list and count what each choice would give", async (t) => {
  const cases = [
    // The page's locale comparison puts punctuation before letters.
    { name: "my presets", clicks: [], rows: [hostile.name, "Alpha", "Beta", "Gamma"], source: "My Presets4" },
    { name: "dark and wide together", clicks: ["#facet-tags >> text=dark", "#facet-tags >> text=wide"], rows: ["Alpha"], source: "My Presets1" },
    { name: "a category", clicks: ["#facet-categories >> text=Texture"], rows: ["Alpha", "Gamma"], source: "My Presets2" },
    { name: "the same category twice means all", clicks: ["#facet-categories >> text=Texture", "#facet-categories >> text=Texture"],
      rows: [hostile.name, "Alpha", "Beta", "Gamma"], source: "My Presets4" },
    { name: "favourites without any", clicks: ["#facet-fav"], rows: ["[NO MATCHES]"], source: "My Presets0", favorites: "★ FAVORITES0 on" },
    { name: "search", fill: "  ALP ", rows: ["Alpha"], source: "My Presets1" },
  ];
  const total = (await session.callNative("getPresetList")).presets.length;
  for (const { name, clicks = [], fill, rows, source, favorites = "☆ FAVORITES0 dim" } of cases) {
    await t.test(name, async () => {
      await showMyPresets();
      for (const selector of clicks) {
        await wheelUntilShown(page, selector);
        await clickAt(page, selector);
      }
      if (fill !== undefined) await typeInto("#preset-search", fill);
      assert.deepEqual(await listed(), rows);
      const shownCount = rows[0] === "[NO MATCHES]" ? 0 : rows.length;
      assert.deepEqual(await page.evaluate(() => ({
        foot: document.getElementById("preset-count").textContent,
        source: document.querySelector("#facet-sources .on").textContent,
        favorites: `${document.getElementById("facet-fav").textContent} ${document.getElementById("facet-fav").classList[1] ?? ""}`.trim(),
        clear: !document.getElementById("preset-clear").hidden,
      })), { foot: `${shownCount} / ${total} PRESETS`, source, favorites, clear: true });
    });
  }
  await resetFilters();
  assert.deepEqual((await listed()).filter((entry) => entry.startsWith("[")), ["[FACTORY · KAVRO]", "[MY PRESETS]"]);
  const withButtons = await page.$$eval("#preset-list .preset-row", (rows) => rows
    .filter((element) => element.querySelector(".row-rename") && element.querySelector(".row-delete"))
    .map((element) => element.dataset.key).sort());
  assert.deepEqual(withButtons, userPresets.map((preset) => preset.uuid).sort(), "REN and DEL on user presets only");
});

test("DEL is armed for its preset, not its row, and no row button loads the preset", async () => {
  await showMyPresets();
  const loadsBefore = callsNamed("loadPreset").length;

  await clickAt(page, `${row("user-alpha")} .row-delete`);
  const deleteText = () => page.textContent(`${row("user-alpha")} .row-delete`);
  assert.equal(await deleteText(), "SURE?");
  await sleep(2300);
  assert.equal(await deleteText(), "SURE?", "still armed before 2.5 s");
  await session.waitFor(async () => (await deleteText()) === "DEL", { what: "disarmed after 2.5 s", timeoutMs: 1500 });

  const keys = () => page.$$eval("#preset-list .preset-row", (rows) => rows.map((element) => element.dataset.key));
  const alphaPosition = (await keys()).indexOf("user-alpha");
  await clickAt(page, `${row("user-alpha")} .row-delete`);
  // A new state moves Beta, a favourite now, to the top: every row above Alpha moves down one.
  await clickAt(page, `${row("user-beta")} .row-star`);
  await session.waitFor(async () => (await keys())[0] === "user-beta", { what: "Beta first in the list" });
  assert.deepEqual(await page.$$eval("#preset-list .row-delete", (buttons) => buttons.map((button) => button.textContent)),
    ["DEL", "DEL", "SURE?", "DEL"]);

  await clickAt(page, `#preset-list .preset-row:nth-child(${alphaPosition + 1}) .row-delete`);
  assert.notEqual((await keys())[alphaPosition], "user-alpha");
  assert.deepEqual(callsNamed("deletePreset"), [], "a click where the armed preset was only arms the preset there now");
  await clickAt(page, `${row("user-beta")} .row-delete`);
  await clickAt(page, `${row("user-beta")} .row-delete`);
  await page.waitForSelector(row("user-beta"), { state: "detached" });
  assert.deepEqual(callsNamed("deletePreset"), [["user-beta"]]);
  assert.equal(await readHomeFile(home, "Presets/user-beta.preset"), null);
  assert.ok(await page.$(row("user-alpha")));

  await clickAt(page, `${row("user-alpha")} .row-rename`);
  await page.keyboard.press("Escape");
  assert.equal(callsNamed("loadPreset").length, loadsBefore, "star, REN and DEL never load");
  assert.deepEqual(callsNamed("setFavorite"), [["user-beta", true]]);
});

test("a lit star goes dark again on a second click", async () => {
  await showMyPresets();
  const calls = callsNamed("setFavorite").length;
  const star = `${row("user-gamma")} .row-star`;
  for (const lit of [true, false]) {
    await clickAt(page, star);
    await session.waitFor(async () => (await page.getAttribute(star, "aria-pressed")) === String(lit),
      { what: `Gamma's star ${lit ? "lit" : "dark"}` });
  }
  assert.deepEqual(callsNamed("setFavorite").slice(calls), [["user-gamma", true], ["user-gamma", false]]);
});

test("◀ and ▶ load the presets either side of the current one in the list's order", async () => {
  await closeBrowser();
  await session.callNative("loadPreset", "user-alpha");
  await session.waitFor(async () => (await page.textContent("#preset-title")) === "Alpha", { what: "Alpha in the bar" });
  const names = (await session.callNative("getPresetList")).presets.map((preset) => preset.name);
  let at = names.indexOf("Alpha");
  for (const [button, step] of [["#preset-prev", -1], ["#preset-next", 1], ["#preset-next", 1]]) {
    at = (at + step + names.length) % names.length;
    await clickAt(page, button);
    await session.waitFor(async () => (await page.textContent("#preset-title")) === names[at],
      { what: `${names[at]} in the bar after ${button}` });
  }
});

const stubbedCalls = () => page.evaluate(() => window.__stubbedCalls ?? 0);

// Answers the page's next calls of `name` from the page itself, each with the next of `answers`;
// an answer "held" waits until window.__releaseHeld() is called.
function stubNative(name, answers) {
  return page.evaluate(([name, answers]) => {
    const backend = window.__JUCE__.backend;
    backend.__original ??= backend.emitEvent.bind(backend);
    const queue = [...answers];
    backend.emitEvent = (eventId, payload) => {
      if (eventId !== "__juce__invoke" || payload.name !== name || queue.length === 0) return backend.__original(eventId, payload);
      window.__stubbedCalls = (window.__stubbedCalls ?? 0) + 1;
      const answer = queue.shift();
      const complete = (result) => backend.emitByBackend("__juce__complete", JSON.stringify({ promiseId: payload.resultId, result }));
      if (answer === "held") window.__releaseHeld = () => complete({ ok: true });
      else setTimeout(() => complete(answer), 0);
    };
  }, [name, answers]);
}

test("SAVE saves an unchanged user preset at once and asks for a name for anything else", async () => {
  await closeBrowser();
  await session.callNative("loadPreset", "factory-init-0001");
  await session.waitFor(async () => (await page.textContent("#preset-title")) === "Init", { what: "Init in the bar" });
  await clickAt(page, "#preset-save");
  assert.equal(await shown("saveDialog"), true);
  assert.deepEqual(await page.evaluate(() => ["dialog-title", "dialog-confirm", "dialog-name", "dialog-category", "dialog-tags", "dialog-description"]
    .map((id, i) => (i < 2 ? document.getElementById(id).textContent : document.getElementById(id).value))),
  ["SAVE PRESET", "SAVE", "", "", "", ""]);
  await page.keyboard.press("Escape");

  await session.callNative("loadPreset", "user-alpha");
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "Alpha", { what: "Alpha unchanged in the bar" });
  await clickAt(page, "#preset-save");
  await session.waitFor(() => callsNamed("savePreset").length === 1, { what: "the silent save" });
  assert.deepEqual(callsNamed("savePreset"), [["Alpha", "Texture", "dark,wide", "first"]]);
  assert.equal(await shown("saveDialog"), false);
  assert.match(await readHomeFile(home, "Presets/user-alpha.preset") ?? await readHomeFile(home, "Presets/Alpha.preset"), /uuid="user-alpha"/);

  await stubNative("savePreset", ["held"]);
  await clickAt(page, "#preset-save", { clickCount: 2 });
  assert.deepEqual([await page.isDisabled("#preset-save"), await stubbedCalls()], [true, 1], "a double click saves once");
  await page.evaluate(() => window.__releaseHeld());
  await session.waitFor(async () => !await page.isDisabled("#preset-save"), { what: "SAVE enabled again" });
});

test("the bar marks a changed preset until SAVE has written it", async () => {
  await closeBrowser();
  await session.callNative("loadPreset", "user-gamma");
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "Gamma", { what: "Gamma unchanged in the bar" });
  await session.control("setParameter", { param: "cutoff", value: 2345 });
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "Gamma*", { what: "the modified mark" });
  await clickAt(page, "#preset-save");
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "Gamma", { what: "the mark gone after saving" });
  assert.deepEqual(callsNamed("savePreset").at(-1), ["Gamma", "Texture", "wide,lush", ""]);
});

test("after the host restores its project the bar names no preset and marks nothing", async () => {
  await closeBrowser();
  await session.callNative("loadPreset", "user-gamma");
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "Gamma", { what: "Gamma unchanged in the bar" });
  await session.control("setParameter", { param: "cutoff", value: 3456 });
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "Gamma*", { what: "Gamma modified" });
  await session.control("restoreState");
  await session.waitFor(async () => (await page.textContent("#preset-name")) === "—", { what: "no preset in the bar" });
  assert.equal(await page.textContent("#preset-dirty"), "");
});

test("SAVE of a preset kept in a sub-folder writes a second preset directly in the folder", async () => {
  const nested = { uuid: "user-nested", name: "Nested", tags: ["deep"] };
  const subHome = await makeHome({ "Presets/Pads/Nested.preset": userPreset(nested) });
  const sub = await openSession({ home: subHome });
  try {
    await sub.ready;
    await sub.waitFor(() => sub.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
    await sub.callNative("loadPreset", "user-nested");
    await sub.waitFor(async () => (await sub.page.textContent("#preset-name")) === "Nested", { what: "Nested in the bar" });
    await clickAt(sub.page, "#preset-save");
    await sub.waitFor(async () => await readHomeFile(subHome, "Presets/Nested.preset") !== null, { what: "the new file" });
    assert.equal(await readHomeFile(subHome, "Presets/Pads/Nested.preset"), userPreset(nested), "the sub-folder's file is untouched");
    assert.match(await readHomeFile(subHome, "Presets/Nested.preset"), /category="Pads"/);
    await clickAt(sub.page, "#preset-name");
    await sub.waitFor(async () => (await sub.page.$$(".preset-row")).length > 0, { what: "the list" });
    const nestedRows = await sub.page.$$eval(".preset-row", (rows) =>
      rows.filter((row) => row.querySelector(".row-name").textContent === "Nested").map((row) => row.dataset.key));
    assert.equal(nestedRows.length, 2);
    assert.notEqual(nestedRows[0], nestedRows[1], "each file keeps a key of its own");
    assert.deepEqual({ pageErrors: sub.pageErrors, protocolErrors: sub.protocolErrors }, { pageErrors: [], protocolErrors: [] });
  } finally {
    await sub.close();
    await removeHome(subHome);
  }
});

test("the dialog shows each failure in capitals and stays open; its button waits for the answer", async (t) => {
  // The plug-in's reasons are its own words; the dialog says them in the page's language.
  const cases = [
    { name: "no name", typed: "   ", expected: "NAME MISSING" },
    { name: "only illegal characters", typed: "?*:/", expected: "INVALID NAME" },
    { name: "state not serialisable", typed: "x", answer: { ok: false, error: "State nicht serialisierbar" }, expected: "STATE CANNOT BE SAVED" },
    { name: "writing failed", typed: "x", answer: { ok: false, error: "Schreiben fehlgeschlagen" }, expected: "WRITE FAILED" },
    { name: "a reason the page does not know", typed: "x", answer: { ok: false, error: "Disk full" }, expected: "DISK FULL" },
    { name: "no reason", typed: "x", answer: { ok: false }, expected: "SAVE FAILED" },
    { name: "a name taken by another file", rename: "user-gamma", typed: "Alpha", expected: "FAILED (NAME TAKEN?)" },
  ];
  for (const { name, typed, answer, rename, expected } of cases) {
    await t.test(name, async () => {
      if (answer) await stubNative("savePreset", [answer]);
      if (rename) {
        await showMyPresets();
        await clickAt(page, `${row(rename)} .row-rename`);
      } else {
        await clickAt(page, "#preset-save-as");
      }
      try {
        await typeInto("#dialog-name", typed);
        await page.keyboard.press("Enter");
        await session.waitFor(async () => (await page.textContent("#dialog-error")) !== "", { what: "an error line" });
        assert.equal(await page.textContent("#dialog-error"), expected);
        assert.equal(await shown("saveDialog"), true);
      } finally {
        await clickAt(page, "#dialog-cancel");
      }
    });
  }

  await t.test("pending save", async () => {
    await stubNative("savePreset", ["held"]);
    await closeBrowser();
    await clickAt(page, "#preset-save-as");
    await typeInto("#dialog-name", "Pending");
    const callsBefore = await stubbedCalls();
    await clickAt(page, "#dialog-confirm");
    assert.equal(await page.isDisabled("#dialog-confirm"), true);
    await clickAt(page, "#dialog-name");
    await page.keyboard.press("Enter");
    await page.evaluate(() => window.__releaseHeld());
    await session.waitFor(async () => !await shown("saveDialog"), { what: "the dialog closed" });
    assert.equal(await stubbedCalls(), callsBefore + 1, "the second confirm made no call");
  });
});

test("every way of closing the browser or the dialog gives the keyboard back to the host", async (t) => {
  const browserPaths = {
    "Escape": () => page.keyboard.press("Escape"),
    "×": () => clickAt(page, "#browser-close"),
    "outside the panel": () => clickAt(page, "#presetBrowser", { position: { x: 5, y: 100 } }),
    "a load": () => clickAt(page, `${row("user-alpha")} .row-name`),
  };
  for (const [name, close] of Object.entries(browserPaths)) {
    await t.test(`browser: ${name}`, async () => {
      await showMyPresets();
      await clickAt(page, "#preset-search");
      await keyboardWith("page");
      await close();
      await session.waitFor(async () => !await shown("presetBrowser"), { what: "the browser closed" });
      await keyboardWith("host");
    });
  }
  const dialogPaths = {
    "Escape": () => page.keyboard.press("Escape"),
    "CANCEL": () => clickAt(page, "#dialog-cancel"),
    "outside the panel": () => clickAt(page, "#saveDialog", { position: { x: 5, y: 100 } }),
  };
  for (const [name, close] of Object.entries(dialogPaths)) {
    await t.test(`dialog: ${name}`, async () => {
      await closeBrowser();
      await clickAt(page, "#preset-save-as");
      await keyboardWith("page");
      await close();
      assert.equal(await shown("saveDialog"), false);
      await keyboardWith("host");
    });
  }
});

test("SAVE AS writes the name, category, tags and description the dialog holds", async () => {
  await closeBrowser();
  await clickAt(page, "#preset-save-as");
  await typeInto("#dialog-name", "Delta");
  await typeInto("#dialog-category", "Subtle");
  await typeInto("#dialog-tags", "dusty");
  await clickAt(page, "#tag-suggestions >> text=warm");
  await typeInto("#dialog-description", "late night");
  await clickAt(page, "#dialog-confirm");
  await session.waitFor(async () => !await shown("saveDialog"), { what: "the dialog closed" });
  assert.deepEqual(callsNamed("savePreset").at(-1), ["Delta", "Subtle", "dusty, warm", "late night"]);
  const written = await readHomeFile(home, "Presets/Delta.preset");
  for (const attribute of ['name="Delta"', 'category="Subtle"', 'tags="dusty,warm"', 'description="late night"'])
    assert.ok(written.includes(attribute), attribute);
});
