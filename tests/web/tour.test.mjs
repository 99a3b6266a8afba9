// The guided tour in Chromium against the real editor: started from Settings, it walks the steps
// through modes and tabs, puts them back when it closes, stores that it was seen, and holds the
// keyboard only while it runs.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, endLiveSession, makeHome, openLiveSession, openSession, readHomeFile, removeHome } from "./harness.mjs";

let session;
let page;
let home;

before(async () => {
  session = await openLiveSession({ "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true }) });
  ({ page, home } = session);
});

after(() => endLiveSession(session));

const tourOpen = () => page.evaluate(() => !document.getElementById("tour").hidden);
const view = () => page.evaluate(() => ({
  counter: document.querySelector(".tour-counter").textContent,
  title: document.querySelector(".tour-title").textContent,
  back: document.querySelector(".tour-back").textContent,
  next: document.querySelector(".tour-next").textContent,
  mode: document.body.classList.contains("mode-pro") ? "pro" : "easy",
  tab: document.querySelector(".sec-tab.on")?.dataset.sec,
}));
const keyboardOwner = async () => (await session.control("editor")).keyboardOwner;
const stored = async () => JSON.parse(await readHomeFile(home, "ui-settings.json") ?? "{}");

async function startTour() {
  await clickAt(page, "#habitat");
  await clickAt(page, "#settings .cfg-start");
  assert.equal(await tourOpen(), true);
}

test("the tour walks its steps through modes and tabs and restores both when it closes", async () => {
  await clickAt(page, ".sec-tab[data-sec=lfo]");
  await startTour();
  assert.deepEqual(await view(), { counter: "1 / 15", title: "TURN NOISE INTO TEXTURE", back: "LATER", next: "START", mode: "easy", tab: "lfo" });
  await session.waitFor(async () => (await keyboardOwner()) === "page", { what: "the keyboard with the tour" });

  // No user can reach START now (the tour covers the habitat, the panel is closed): pressed from the page's side.
  await page.evaluate(() => document.querySelector("#settings .cfg-start").click());
  assert.equal((await view()).counter, "1 / 15", "starting it again while it runs does nothing");

  const expected = {
    7: { mode: "pro", title: "SHAPE THE FILTER" },
    11: { mode: "pro", tab: "fx", title: "THREE EFFECTS" },
    12: { mode: "pro", tab: "lfo", title: "LFO MOVEMENT" },
    13: { mode: "pro", tab: "env", title: "FOLLOW THE INPUT" },
    15: { mode: "pro", title: "PRESETS & SETTINGS", next: "DONE" },
  };
  for (let step = 2; step <= 15; ++step) {
    await clickAt(page, ".tour-next");
    const shown = await view();
    assert.equal(shown.counter, `${step} / 15`);
    for (const [key, value] of Object.entries(expected[step] ?? {})) assert.equal(shown[key], value, `step ${step}: ${key}`);
  }
  await clickAt(page, ".tour-back");
  assert.equal((await view()).counter, "14 / 15");
  await clickAt(page, ".tour-next");
  await clickAt(page, ".tour-next");

  assert.equal(await tourOpen(), false);
  assert.deepEqual({ mode: (await view()).mode, tab: (await view()).tab }, { mode: "pro", tab: "lfo" });
  await session.waitFor(async () => (await keyboardOwner()) === "host", { what: "the keyboard back with the host" });
  assert.equal((await stored()).tourSeen, true);
  assert.equal((await stored()).mode, "pro", "the tour's mode changes are not stored");
});

test("LATER, × and Escape each close the tour", async (t) => {
  const paths = {
    "LATER": () => clickAt(page, ".tour-back"),
    "×": () => clickAt(page, ".tour-close"),
    "Escape": () => page.keyboard.press("Escape"),
  };
  for (const [name, close] of Object.entries(paths)) {
    await t.test(name, async () => {
      await startTour();
      await close();
      assert.equal(await tourOpen(), false);
      await session.waitFor(async () => (await keyboardOwner()) === "host", { what: "the keyboard with the host" });
    });
  }
});

test("the popover stays inside the plug-in area on every step", async () => {
  await startTour();
  for (let step = 1; step <= 15; ++step) {
    await page.waitForTimeout(30); // placed in the next frame
    const outside = await page.evaluate(() => {
      const area = document.querySelector(".plugin");
      const pop = document.querySelector(".tour-pop");
      const left = pop.offsetLeft;
      const top = pop.offsetTop;
      return left < 8 || top < 8 || left + pop.offsetWidth > area.offsetWidth - 8 || top + pop.offsetHeight > area.offsetHeight - 8;
    });
    assert.equal(outside, false, `step ${step}`);
    if (step < 15) await clickAt(page, ".tour-next");
  }
  await clickAt(page, ".tour-close");
});

test("a first start greets with the tour; once closed with LATER it stays away at the next start", async () => {
  const firstHome = await makeHome({ "ui-settings.json": null });
  try {
    for (const [round, greets] of [[1, true], [2, false]]) {
      const first = await openSession({ home: firstHome });
      try {
        await first.ready;
        await first.waitFor(() => first.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
        await first.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        assert.equal(await first.page.evaluate(() => !document.getElementById("tour").hidden), greets, `start ${round}`);
        if (greets) {
          await clickAt(first.page, ".tour-back");
          await first.waitFor(async () => JSON.parse(await readHomeFile(firstHome, "ui-settings.json") ?? "{}").tourSeen === true,
            { what: "tourSeen stored" });
        }
      } finally {
        await first.close();
      }
    }
  } finally {
    await removeHome(firstHome);
  }
});
