// Modulation routing in Chromium against the real editor: slots and their chip, the rings, the map
// with its flowers (petal locks, drags at both scales, placement, band zones, every way to close),
// and Easy's MACROS view. Depths are plain amounts from -1 to 1; each test puts back what it routed.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, dragAt, endLiveSession, gesturesUntilEnd, openLiveSession, pointOf, sleep } from "./harness.mjs";

const openPage = ({ uiScale = 1, mode = "pro" } = {}) => openLiveSession(
  { "ui-settings.json": JSON.stringify({ mode, tourSeen: true, uiScale }) },
  {},
  {
    ready: () => typeof window.__mapFlower === "object" && document.querySelectorAll("[data-slots=lfo] .slot-target").length === 4
      && document.querySelector("[data-slots=lfo] .slot-target").textContent === "CUT",
    what: "the slots", timeoutMs: 10_000,
  });

let session;
let page;
let routed = [];

before(async () => {
  session = await openPage();
  page = session.page;
});

after(() => endLiveSession(session));

afterEach(async () => {
  await page.evaluate(() => window.__mapFlower.exitMap());
  for (const param of routed) await session.control("setParameter", { param, value: 0 });
  routed = [];
  await page.keyboard.press("Escape");
  assert.deepEqual({ pageErrors: session.pageErrors.splice(0), protocolErrors: session.protocolErrors.splice(0) },
    { pageErrors: [], protocolErrors: [] });
});

async function route(on, values) {
  for (const [param, value] of Object.entries(values)) {
    if (/To[A-Z]/.test(param) && on === session) routed.push(param);
    await on.control("setParameter", { param, value });
  }
  await sleep(150);
}

const gestureNames = async (on, params) => (await gesturesUntilEnd(on, params)).map(({ param, kind }) => `${param} ${kind}`);

const petals = (on) => on.page.$$eval("#flower .petal", (list) => list.map((petal) => ({
  param: petal.dataset.param, label: petal.querySelector(".petal-label").textContent,
  value: petal.querySelector(".petal-value").textContent, locked: petal.classList.contains("locked"),
})));

async function openMap(on) {
  if (!await on.page.evaluate(() => document.body.classList.contains("mode-map"))) await clickAt(on.page, "#mapBtn");
}

// Open, and grown to full size (its petals are where they stay).
const flowerOpened = (on, what) => on.waitFor(() => on.page.evaluate(() => window.__mapFlower.isOpen()
  && document.getElementById("flower").getAnimations({ subtree: true }).every((animation) => animation.playState !== "running")), { what });

const keyboardOwner = async (on) => (await on.control("editor")).keyboardOwner;

test("five active LFO 1 targets: four slots and +1, whose flower has five petals; replacing a target zeroes the old one as one gesture", async () => {
  await clickAt(page, ".sec-tab[data-tab=mod1]");
  await route(session, { lfoEnable: 1, lfoToCutoff: 0.2, lfoToReso: 0.3, lfoToFbAmount: -0.4, lfoToTilt: 0.5, lfoToAmount: 0.6 });
  const slots = () => page.$$eval("[data-slots=lfo] .slot", (list) => list.map((slot) => `${slot.querySelector(".slot-target").textContent} ${slot.querySelector(".slot-amount").textContent}`));
  const chip = () => page.$eval("[data-slots=lfo] .slot-chip", (element) => (element.hidden ? "" : element.textContent));
  assert.deepEqual([await slots(), await chip()], [["CUT +20", "RES +30", "FB -40", "TONE +50"], "+1"]);

  await clickAt(page, "[data-slots=lfo] .slot-chip");
  await flowerOpened(session, "the chip's flower");
  assert.deepEqual((await petals(session)).map(({ label, value }) => `${label} ${value}`), ["CUT +20", "RES +30", "FB -40", "TONE +50", "AMT +60"]);
  await page.keyboard.press("Escape");

  await session.control("takeGestures");
  await clickAt(page, "[data-slots=lfo] .slot:first-child .slot-target");
  assert.equal(await page.$eval("[data-slots=lfo] .slot:first-child [data-target=Reso]", (item) => item.disabled), true, "a target shown in another slot is locked");
  await clickAt(page, "[data-slots=lfo] .slot:first-child [data-target=Depth]");
  assert.deepEqual((await gestureNames(session, ["lfoToCutoff"])).sort(), ["lfoToCutoff begin", "lfoToCutoff end"]);
  assert.equal(await session.control("getParameter", { param: "lfoToCutoff" }), 0);
  await sleep(100);
  assert.deepEqual([await slots(), await chip()], [["DEPTH 0", "RES +30", "FB -40", "TONE +50"], "+1"], "the chosen target stays; the hidden one still counts");
});

test("map petals: macro locks follow the routes and a double-click frees them, as one gesture", async () => {
  await openMap(session);
  const lockedOnCutoff = async () => {
    await clickAt(page, ".body-grid [data-param=cutoff]");
    await flowerOpened(session, "the cutoff's flower");
    return Object.fromEntries((await petals(session)).map(({ label, locked }) => [label, locked]));
  };
  const cases = [
    ["no macro routes: all free", {}, { M1: false, M2: false, M3: false }],
    ["M1 on a free target locks M2 and M3", { macro1ToCutoff: 0.5 }, { M1: false, M2: true, M3: true }],
    ["two macros on one target (as presets have): both editable", { macro1ToCutoff: 0.5, macro2ToCutoff: -0.3 }, { M1: false, M2: false, M3: true }],
  ];
  for (const [what, values, expected] of cases) {
    await route(session, { macro1ToCutoff: 0, macro2ToCutoff: 0, macro3ToCutoff: 0, ...values });
    const locks = await lockedOnCutoff();
    assert.deepEqual({ M1: locks.M1, M2: locks.M2, M3: locks.M3, LFO1: locks.LFO1 }, { ...expected, LFO1: false }, what);
    await page.keyboard.press("Escape");
  }

  await route(session, { macro1ToCutoff: 0.5, macro2ToCutoff: 0, macro3ToCutoff: 0 });
  await lockedOnCutoff();
  await session.control("takeGestures");
  await clickAt(page, "#flower .petal[data-param=macro1ToCutoff]", { clickCount: 2 });
  assert.deepEqual((await gestureNames(session, ["macro1ToCutoff"])).sort(), ["macro1ToCutoff begin", "macro1ToCutoff end"]);
  assert.equal(await session.control("getParameter", { param: "macro1ToCutoff" }), 0);
  await session.waitFor(async () => (await petals(session)).every(({ locked }) => !locked), { what: "every petal free again" });
});

// Pressed where the petal shows, its value over its body.
const dragPetal = (on, param, distance) => dragAt(on.page, `#flower .petal[data-param=${param}]`, 0, -distance, { steps: 4 });

test("a petal drag moves the depth by the travel over 200 px times the page scale, as one gesture", async (t) => {
  for (const uiScale of [1, 1.3]) {
    await t.test(`scale ${uiScale}`, async () => {
      const on = uiScale === 1 ? session : await openPage({ uiScale });
      try {
        await openMap(on);
        await clickAt(on.page, ".body-grid [data-param=resonance]");
        await flowerOpened(on, "the resonance's flower");
        await on.control("takeGestures");
        // A quarter of the span: the normalised depth moves by 0.25, the plain one by 0.5.
        await dragPetal(on, "envToReso", 50 * uiScale);
        assert.deepEqual((await gestureNames(on, ["envToReso"])).sort(), ["envToReso begin", "envToReso end"]);
        const reached = await on.control("getParameter", { param: "envToReso" });
        assert.ok(Math.abs(reached - 0.5) < 0.02, `reached ${reached}`);
      } finally {
        await on.control("setParameter", { param: "envToReso", value: 0 });
        if (on !== session) await endLiveSession(on);
      }
    });
  }
});

test("a flower on the right column opens to the left; the band fader's zone picks its route", async () => {
  await openMap(session);
  await clickAt(page, ".body-grid [data-param=width]");
  await flowerOpened(session, "the width's flower");
  const centres = await page.$$eval("#flower .petal", (list) => list.map((petal) => petal.transform.baseVal[0].matrix.e));
  assert.equal(centres.length, 6);
  assert.ok(centres.reduce((sum, x) => sum + x, 0) / centres.length < 124 - 30, `petal centres ${centres}`);
  await page.keyboard.press("Escape");

  await route(session, { noiseLoHz: 100, noiseHiHz: 10000 });
  const well = ".body-grid [data-kind=band] .fader-well";
  const wellCentre = await pointOf(page, well);
  const low = (await pointOf(page, ".body-grid .band-low")).y;
  const high = (await pointOf(page, ".body-grid .band-high")).y;
  for (const [y, hub, param] of [[low, "BP LO", "lfoToBpLo"], [high, "BP HI", "lfoToBpHi"], [(low + high) / 2, "BP SWP", "lfoToBpLink"]]) {
    await clickAt(page, well, { offset: { x: 0, y: y - wellCentre.y } });
    await flowerOpened(session, `the ${hub} flower`);
    assert.equal(await page.$eval("#flower .flower-hub-label", (element) => element.textContent), hub);
    assert.equal((await petals(session))[0].param, param);
    await page.keyboard.press("Escape");
  }
  await route(session, { noiseLoHz: 20, noiseHiHz: 20000 });
});

test("every way of closing a flower releases the keyboard it held; leaving the map stops its pulse", async (t) => {
  const running = () => page.evaluate(() => document.getElementById("flower").getAnimations({ subtree: true })
    .filter((animation) => animation.playState === "running").length);
  // Each is given the point where the flower was opened.
  const closers = [
    ["Escape", () => page.keyboard.press("Escape")],
    ["a press on no target", () => page.mouse.click(320, 260)],
    ["a press on the same target", ({ x, y }) => page.mouse.click(x, y)],
    ["the M key, which also leaves the map", () => page.keyboard.press("m")],
    ["switching to Easy", () => page.evaluate(() => window.__applyMode("easy", false))],
  ];
  for (const [how, close] of closers) {
    await t.test(how, async () => {
      if (!(await page.evaluate(() => document.body.classList.contains("mode-pro")))) await clickAt(page, "#modeToggle");
      await openMap(session);
      // The MAP button pressed keeps the focus, and with it the keyboard, until Escape lets go.
      await page.keyboard.press("Escape");
      await session.waitFor(async () => (await keyboardOwner(session)) === "host", { what: "the keyboard with the host before the flower" });
      const opened = await clickAt(page, ".body-grid [data-param=cutoff]");
      await session.waitFor(async () => (await keyboardOwner(session)) === "page", { what: "the keyboard with the open flower" });
      await close(opened);
      await session.waitFor(async () => (await keyboardOwner(session)) === "host", { what: "the keyboard back with the host" });
      assert.equal(await page.evaluate(() => window.__mapFlower.isOpen() || !document.getElementById("flower").hidden), false);
      await page.evaluate(() => window.__mapFlower.exitMap());
      assert.equal(await running(), 0, "no spring left running");
      const pulsed = () => page.$$eval(".map-target", (targets) => targets.filter((target) => target.style.opacity !== "").length);
      assert.equal(await pulsed(), 0, "the pulse is undone");
      await sleep(400);
      assert.equal(await pulsed(), 0, "and its timer stopped");
    });
  }
  if (!(await page.evaluate(() => document.body.classList.contains("mode-pro")))) await clickAt(page, "#modeToggle");
});

test("the rings follow the routes: an LFO's share goes with its enable, a macro ring shows its current position", async () => {
  const rings = () => page.$eval(".body-grid [data-param=resonance]", (knob) => ({
    modulation: knob.querySelector(".dial-modring").getAttribute("d") !== "",
    macro: knob.querySelector(".dial-macrodot").getAttribute("visibility") === "visible",
  }));
  await route(session, { resonance: 5, lfoEnable: 1, lfoDepth: 1, lfoToReso: 0.2 });
  await session.waitFor(async () => (await rings()).modulation, { what: "the LFO's ring" });
  await route(session, { lfoEnable: 0 });
  await session.waitFor(async () => !(await rings()).modulation, { what: "no ring with the LFO off" });
  await route(session, { macro2ToReso: 0.4 });
  await session.waitFor(async () => (await rings()).macro, { what: "the macro ring" });
  await route(session, { lfoEnable: 1, resonance: 0.1 });
});

test("M toggles the map from Easy through Pro; the MACROS view lists routes, fits them and says what is unassigned", async () => {
  const on = await openPage({ mode: "easy" });
  try {
    await on.page.keyboard.press("m");
    await on.waitFor(() => on.page.evaluate(() => document.body.className.includes("mode-map") && document.body.classList.contains("mode-pro")),
      { what: "the map in Pro" });
    assert.ok(on.nativeCalls.some(({ name, params }) => name === "setUiSetting" && params[0] === "mode" && params[1] === "pro"), "the mode is stored");
    await on.page.keyboard.press("m");
    await clickAt(on.page, "#modeToggle");
    await on.waitFor(() => on.page.evaluate(() => document.body.classList.contains("mode-easy")), { what: "Easy again" });

    await clickAt(on.page, "#viewMacros");
    const macroSuffixes = ["Cutoff", "Reso", "FbAmount", "Tilt", "Depth", "OttMix", "NdLevel", "NdRelease", "Drive", "Width", "BpLo",
      "BpHi", "BpLink", "SrHz", "GrFb", "GrMix", "GrSpray", "Lfo1Rate", "Lfo1Depth", "Lfo2Rate", "Lfo2Depth", "Vol", "Mix", "Amount",
      "EnvThresh", "EnvAttack", "EnvDecay"];
    for (const macro of ["macro1", "macro2", "macro3"]) for (const suffix of macroSuffixes) await on.control("setParameter", { param: `${macro}To${suffix}`, value: 0 });
    await route(on, { macro1ToCutoff: 0.5, macro1: 0.2, macro1Pol: 0, cutoff: 1000, macro2ToDrive: -0.25 });
    const cards = () => on.page.$$eval("#macrosView .macro-card", (list) => list.map((card) => ({
      hidden: card.hidden, unassigned: card.classList.contains("unassigned"),
      rows: [...card.querySelectorAll(".macro-row:not([hidden])")].map((row) => `${row.children[0].textContent} ${row.children[2].textContent}`),
      none: card.querySelector(".macro-row-none")?.textContent ?? "",
    })));
    await on.waitFor(async () => (await cards())[1]?.rows.length === 1, { what: "the routes in the MACROS view" });
    const [m1, m2, m3] = await cards();
    // 1 kHz moved up by a tenth of 9.966 octaves.
    assert.deepEqual(m1.rows, [`Cutoff ${(2 ** 0.9966).toFixed(2)} kHz`]);
    assert.deepEqual(m2.rows, ["Drive -25%"]);
    assert.deepEqual([m3.unassigned, m3.none], [true, "not assigned"]);

    const many = Object.fromEntries(["macro2", "macro3"].flatMap((macro) => macroSuffixes.map((suffix) => [`${macro}To${suffix}`, 0.1])));
    await route(on, many);
    await on.waitFor(() => on.page.evaluate(() => !document.querySelector("#macrosView .macro-more").hidden), { what: "the overflow line" });
    const fit = await on.page.evaluate(() => {
      const view = document.getElementById("macrosView");
      return { fits: view.scrollHeight <= view.clientHeight, more: view.querySelector(".macro-more").textContent };
    });
    assert.ok(fit.fits, "the cards fit the column");
    assert.match(fit.more, /^\+ \d+ more$/);
  } finally {
    await endLiveSession(on);
  }
});
