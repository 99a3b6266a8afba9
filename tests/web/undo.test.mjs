// Undo and redo as a user meets them: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y on the page, one step per
// action whatever the action was (a drag, a wheel burst, a run of keys, a reset, a choice, a
// polarity flip, a preset stepped to, INIT, a roll, a macro's name), every value back exactly, the
// preset's name and modified mark with it, and host automation in between left alone.
import { test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, dragAt, endLiveSession, hoverAt, openLiveSession, presetInBar, typeText } from "./harness.mjs";

// Enough of the sound to tell any of the actions apart.
const watched = [
  "cutoff", "resonance", "amount", "mix", "filterDrive", "filterSlope", "filterType", "macro1", "macro1Pol", "lfoRateHz", "width",
  "fbAmount", "lfoToCutoff", "lfoToAmount",
];
// Moved by the host between the action and its undo: the undo must not touch it.
const automated = "noiseDensity";

const actions = [
  { name: "a knob's drag", act: (page) => dragAt(page, "#secNoise [data-param=amount]", 0, -40) },
  { name: "a wheel burst", act: async (page) => {
    await hoverAt(page, "#masterRow [data-param=mix] .ctl-value");
    for (let notch = 0; notch < 4; ++notch) await page.mouse.wheel(0, 100);
  } },
  { name: "a run of keys", act: async (page) => {
    await clickAt(page, "[data-param=filterDrive] .fader-well");
    for (let key = 0; key < 3; ++key) await page.keyboard.press("PageUp");
  } },
  { name: "a double-click reset", act: (page) => clickAt(page, "#secFilter [data-param=resonance]", { clickCount: 2 }) },
  { name: "a choice", act: (page) => clickAt(page, "[data-param=filterSlope] .cycle-cell") },
  { name: "a polarity flip", tab: "mod2", act: (page) => clickAt(page, "[data-macro=macro1] .polarity") },
  { name: "a routing slot's amount", tab: "mod1", route: true, act: async (page) => {
    await clickAt(page, "[data-slots=lfo] .slot:first-child .slot-amount");
    for (let key = 0; key < 2; ++key) await page.keyboard.press("ArrowUp");
  } },
  { name: "a routing slot's new target", tab: "mod1", route: true, act: async (page) => {
    await clickAt(page, "[data-slots=lfo] .slot:first-child .slot-target");
    await clickAt(page, "[data-slots=lfo] .slot:first-child .chooser-item[data-target=Amount]");
  } },
  { name: "the next preset", act: (page) => clickAt(page, "#preset-next"), preset: true },
  { name: "INIT", act: (page) => clickAt(page, "#preset-init"), preset: true },
  { name: "a roll of the dice", act: (page) => clickAt(page, "#diceBtn"), preset: true },
];

async function snapshot(session) {
  const values = {};
  for (const param of watched) values[param] = await session.control("getParameter", { param });
  const bar = await session.page.evaluate(() => ({ title: document.getElementById("preset-title").textContent, dirty: document.getElementById("preset-dirty").textContent }));
  return { values, ...bar };
}

const announced = (page) => page.evaluate(() => document.getElementById("announcer")?.textContent ?? "");
async function expectAnnounced(session, pattern) {
  let heard = "";
  await session.waitFor(async () => pattern.test(heard = await announced(session.page)),
    { what: () => `an announcement like ${pattern} (got "${heard}")` });
}

async function expectState(session, expected, what) {
  let last = null;
  await session.waitFor(async () => {
    last = await snapshot(session);
    return JSON.stringify(last) === JSON.stringify(expected);
  }, { what: () => `${what}: ${JSON.stringify(expected)} (showing ${JSON.stringify(last)})` });
}

test("every kind of action is one step: undone and redone exactly, automation in between untouched", async (t) => {
  const session = await openLiveSession({
    "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true }),
  }, {}, { ready: presetInBar, what: "the preset bar" });
  const { page } = session;
  try {
    for (const { name, tab = "fx", act, preset, route } of actions) {
      await t.test(name, async () => {
        await clickAt(page, `.sec-tab[data-tab=${tab}]`);
        // From a preset just loaded, so the modified mark has something to come back to.
        await clickAt(page, "#preset-prev");
        await session.waitFor(async () => (await snapshot(session)).dirty === "", { what: "a clean preset" });
        if (route) {
          // The routing as a host would set it: no step, and the first slot showing the cutoff.
          for (const [param, value] of [["lfoToCutoff", 0.2], ["lfoToAmount", 0]]) await session.control("setParameter", { param, value });
          await session.waitFor(() => page.evaluate(() => document.querySelector("[data-slots=lfo] .slot")?.dataset.target === "Cutoff"),
            { what: "the first slot showing the cutoff" });
          await session.waitFor(async () => (await snapshot(session)).dirty === "*", { what: "the host's routing marking the preset" });
        }
        const before = await snapshot(session);
        const automatedBefore = await session.control("getParameter", { param: automated });
        await act(page);
        await session.waitFor(async () => JSON.stringify(await snapshot(session)) !== JSON.stringify(before), { what: `${name} changing the sound` });
        // Let a burst's gesture end before reading what it left.
        await new Promise((resolve) => setTimeout(resolve, 400));
        const after = await snapshot(session);
        if (!preset) assert.equal(after.dirty, "*", "an edit marks the preset modified");
        // A preset's own value of the automated parameter is part of its step; otherwise the undo leaves it.
        const actionMovedAutomated = await session.control("getParameter", { param: automated }) !== automatedBefore;

        await session.control("setParameter", { param: automated, value: 0.77 });
        await page.keyboard.press("Control+z");
        await expectState(session, before, `${name} undone`);
        await expectAnnounced(session, /^Undone: /);
        if (!actionMovedAutomated)
          assert.ok(Math.abs(await session.control("getParameter", { param: automated }) - 0.77) < 1e-6, "the automated value stays");

        await page.keyboard.press("Control+Shift+z");
        await expectState(session, after, `${name} redone with Ctrl+Shift+Z`);
        await expectAnnounced(session, /^Redone: /);
        await page.keyboard.press("Control+z");
        await expectState(session, before, `${name} undone again`);
        await page.keyboard.press("Control+y");
        await expectState(session, after, `${name} redone with Ctrl+Y`);
      });
    }
  } finally {
    await endLiveSession(session);
  }
});

test("a macro's new name is a step; a new action clears redo; text fields keep their own undo", async () => {
  const session = await openLiveSession({
    "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true }),
  }, {}, { ready: presetInBar, what: "the preset bar" });
  const { page } = session;
  const field = "input[data-macro-field=macro3]";
  const shown = () => page.$eval(field, (input) => input.value);
  try {
    await clickAt(page, ".sec-tab[data-tab=mod2]");
    const original = await shown();
    await clickAt(page, field, { clickCount: 3 });
    await typeText(page, "Air");
    // Inside the field Ctrl+Z is the field's own: the typed text goes, nothing else.
    await page.keyboard.press("Control+z");
    assert.equal(await shown(), original);
    await typeText(page, "Air");
    await page.keyboard.press("Enter");
    await clickAt(page, "[data-param=macro3].macro-knob");
    await page.keyboard.press("Control+z");
    await session.waitFor(async () => (await shown()) === original, { what: `the name back to ${original}` });
    await expectAnnounced(session, /^Undone: name of M3$/);

    // A new action after an undo leaves nothing to redo.
    await page.keyboard.press("ArrowUp");
    await new Promise((resolve) => setTimeout(resolve, 400));
    await page.keyboard.press("Control+Shift+z");
    await expectAnnounced(session, /^Nothing to redo$/);
    assert.equal(await shown(), original);
  } finally {
    await endLiveSession(session);
  }
});
