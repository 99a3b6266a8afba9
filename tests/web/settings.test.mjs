// The Settings panel in Chromium against the real editor: each row applies and stores its value at
// once, and every way of closing the panel gives the keyboard back to the host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, endLiveSession, openLiveSession, readHomeFile } from "./harness.mjs";

let session;
let page;
let home;

before(async () => {
  session = await openLiveSession({});
  ({ page, home } = session);
});

after(() => endLiveSession(session));

const panelOpen = () => page.evaluate(() => !document.getElementById("settings").hidden);
const stored = async () => JSON.parse(await readHomeFile(home, "ui-settings.json") ?? "{}");
const keyboardOwner = async () => (await session.control("editor")).keyboardOwner;

// Where the habitat was pressed last, which the open panel's backdrop covers.
let habitatPoint;

async function openPanel() {
  if (!await panelOpen()) habitatPoint = await clickAt(page, "#habitat");
  assert.equal(await panelOpen(), true);
}

test("each cell applies its value, marks itself and stores the value at once", async (t) => {
  const cases = [
    { setting: "theme", value: "white", stored: "white", shows: () => document.body.classList.contains("white") },
    { setting: "theme", value: "dark", stored: "dark", shows: () => !document.body.classList.contains("white") },
    { setting: "contrast", value: "normal", text: "LOW", stored: "normal", shows: () => !document.body.classList.contains("hc") },
    { setting: "contrast", value: "high", text: "NORMAL", stored: "high", shows: () => document.body.classList.contains("hc") },
    { setting: "accent", value: "summer", stored: "summer", shows: () => getComputedStyle(document.body).getPropertyValue("--accent").trim() === "#ff69eb" },
    { setting: "uiScale", value: "1.3", stored: 1.3, shows: () => getComputedStyle(document.documentElement).getPropertyValue("--uiscale") === "1.3" },
    { setting: "uiScale", value: "1", stored: 1, shows: () => getComputedStyle(document.documentElement).getPropertyValue("--uiscale") === "1" },
    { setting: "bullseye", value: "false", stored: false, shows: () => document.body.classList.contains("viz-off") },
    { setting: "bullseye", value: "true", stored: true, shows: () => !document.body.classList.contains("viz-off") },
    { setting: "lang", value: "fr", stored: "fr", shows: () => document.documentElement.lang === "fr" },
    { setting: "combValue", value: "note", stored: "note", shows: () => document.body.dataset.combValue === "note" },
    { setting: "oversampling", value: "2", text: "4X", stored: 2, native: ["setOversampling", [2]] },
  ];
  for (const { setting, value, text, stored: expected, shows, native } of cases) {
    await t.test(`${setting} ${value}`, async () => {
      await openPanel();
      const selector = `#settings [data-setting="${setting}"][data-value="${value}"]`;
      if (text) assert.equal(await page.textContent(selector), text);
      const callsBefore = session.nativeCalls.length;
      await clickAt(page, selector);
      await session.waitFor(async () => (await stored())[setting] === expected, { what: `${setting} stored` });
      assert.deepEqual(await page.$$eval(`#settings [data-setting="${setting}"].on`, (cells) => cells.map((cell) => cell.dataset.value)), [value]);
      // A new scale shows once the window has followed the editor to its new size.
      await session.viewportFollowed();
      if (shows) await session.waitFor(() => page.evaluate(shows), { what: `${setting} ${value} shown`, timeoutMs: 1000 });
      if (native) assert.deepEqual(session.nativeCalls.slice(callsBefore).filter((call) => call.name === native[0]).map((call) => call.params), [native[1]]);
    });
  }
  await t.test("the plug-in runs at the chosen oversampling", async () => {
    await session.waitFor(async () => (await session.control("editor")).oversampling === 2, { what: "oversampling 4x in the plug-in" });
  });
});

test("the panel holds the keyboard while open, and every way of closing it gives it back", async (t) => {
  const closePaths = {
    "×": () => clickAt(page, "#cfgClose"),
    "the backdrop": () => clickAt(page, "#settings", { position: { x: 5, y: 5 } }),
    "Escape": () => page.keyboard.press("Escape"),
    "the habitat again": () => page.mouse.click(habitatPoint.x, habitatPoint.y),
  };
  for (const [name, close] of Object.entries(closePaths)) {
    await t.test(name, async () => {
      await openPanel();
      await session.waitFor(async () => (await keyboardOwner()) === "page", { what: "the keyboard with the page" });
      await clickAt(page, "#settings .cfg-body");
      assert.equal(await panelOpen(), true, "a click inside the panel leaves it open");
      await close();
      assert.equal(await panelOpen(), false);
      await session.waitFor(async () => (await keyboardOwner()) === "host", { what: "the keyboard with the host" });
    });
  }
});

test("the head's mascot is painted when the panel opens and repainted in a new accent", async () => {
  // Its pixels as one text, and how many of them are not transparent.
  const headMascot = () => page.evaluate(() => {
    const canvas = document.getElementById("cfgMascot");
    const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    return { pixels: canvas.toDataURL(), painted: data.filter((value, i) => i % 4 === 3 && value > 0).length };
  });
  await openPanel();
  const first = await headMascot();
  assert.ok(first.painted > 100, `${first.painted} pixels painted`);
  const current = await page.$eval("#settings .cfg-swatch.on", (swatch) => swatch.dataset.value);
  await clickAt(page, `#settings .cfg-swatch[data-value="${current === "green" ? "rose" : "green"}"]`);
  await session.waitFor(async () => (await headMascot()).pixels !== first.pixels, { what: "the head's mascot in the new accent" });
});
