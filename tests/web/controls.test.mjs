// The controls through real pointer events in Chromium against the real editor: drags at both page
// scales, the rate knob, gesture hygiene, the reset table, the band fader, macro names, AUTO GAIN and
// host automation. Every drag or reset must reach the host as exactly one gesture per parameter.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import {
  clickAt, dragAt, endLiveSession, gesturesUntilEnd, normalisedOf, openLiveSession, openSession, plainOf, pointOf, setShown, sleep, typeText,
} from "./harness.mjs";

const pageHtml = await readFile(new URL("../../WebUI/index.html", import.meta.url), "utf8");
// No panel uses a horizontal slider; one is added to the master row so the kind is driven too.
const pageWithSlider = pageHtml.replace('<div class="master-row" id="masterRow" data-area="master">',
  '<div class="master-row" id="masterRow" data-area="master"><div data-kind="hslider" data-param="width" id="testSlider"></div>');
assert.notEqual(pageWithSlider, pageHtml);

// A user preset that names two macros, one with a name longer than a typed one may be, made of markup.
const longName = "<b>Twenty-four chars!</b";
const namesPreset = `<?xml version="1.0" encoding="UTF-8"?>
<KavroPreset format="1" uuid="user-names" name="Names" category="" tags="" author="" description="">
  <PARAMS schemaVersion="2"><PARAM id="cutoff" value="1000"/><uiMeta macroName2="Air" macroName3="${longName.replaceAll("<", "&lt;").replaceAll(">", "&gt;")}"/></PARAMS>
</KavroPreset>
`;

async function openPage(uiScale) {
  const session = await openLiveSession({
    "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true, uiScale, combValue: "note" }),
    "Presets/Names.preset": namesPreset,
  }, { resources: { "/": pageWithSlider } }, {
    ready: () => document.querySelectorAll("#secFilter [data-param=filterType] .seg-cell").length === 3
      && [...document.querySelectorAll("[role=slider]")].every((control) => control.hasAttribute("aria-valuenow")),
    what: "every control showing its value", timeoutMs: 10_000,
  });
  // Each macro starts unipolar; tests that need a bipolar one switch it themselves.
  for (const param of ["macro1Pol", "macro2Pol", "macro3Pol", "lfoSync", "lfo2Sync", "noiseModel"])
    await session.control("setParameter", { param, value: 0 });
  return session;
}

let session;
let page;

before(async () => {
  session = await openPage(1);
  page = session.page;
});

after(() => endLiveSession(session));

afterEach(() => {
  assert.deepEqual({ pageErrors: session.pageErrors.splice(0), protocolErrors: session.protocolErrors.splice(0) },
    { pageErrors: [], protocolErrors: [] });
});


const sortedGestures = (gestures) => gestures.map(({ param, kind }) => `${param} ${kind}`).sort();
const pairs = (...params) => sortedGestures(params.flatMap((param) => [{ param, kind: "begin" }, { param, kind: "end" }]));

async function showTab(on, tab) {
  await clickAt(on.page, `.sec-tab[data-tab=${tab}]`);
}

const ring = "#macro1Ring .ring-box";
// From the Macro 1 ring's centre to the top of its ring, 108 design pixels above.
async function ringTop(on) {
  const scale = await on.page.evaluate(() => Number(getComputedStyle(document.documentElement).getPropertyValue("--uiscale")));
  return { x: 0, y: -108 * scale };
}

const wellTravel = (on, selector) => on.page.$eval(selector, (well) => well.offsetHeight - 12);
const trackTravel = (on, selector) => on.page.$eval(selector, (track) => track.offsetWidth);

// kind, where to press (and how far from its centre), the parameter, its start value, the travel
// (window pixels, up or right positive) and the design pixels a whole range takes without Shift
// (null: 200 window pixels).
const dragCases = [
  { kind: "knob", press: "#secNoise [data-param=amount] .dial", shown: "#secNoise [data-param=amount]", param: "amount", start: 0.2, travel: 50 },
  { kind: "value box", press: "#masterRow [data-param=mix] .ctl-value", shown: "#masterRow [data-param=mix]", param: "mix", start: 0.6, travel: -40 },
  { kind: "vertical fader", press: "[data-param=filterDrive] .fader-well", shown: "[data-param=filterDrive]", param: "filterDrive", start: 0.2, travel: 30, designSpan: (on) => wellTravel(on, "[data-param=filterDrive] .fader-well") },
  { kind: "horizontal slider", press: "#testSlider .hslider-track", shown: "#testSlider", param: "width", start: 0.3, travel: 40, axis: "x", designSpan: (on) => trackTravel(on, "#testSlider .hslider-track") },
  { kind: "macro box", press: "#macro2Box .ctl-value", shown: "#macro2Box", param: "macro2", start: 0.3, travel: 40 },
  { kind: "macro ring", press: ring, offset: ringTop, shown: "#macro1Ring", param: "macro1", start: 0.5, travel: 40 },
  { kind: "rate knob, free", tab: "mod1", press: "[data-param=lfoRateHz] .dial", shown: "[data-param=lfoRateHz]", param: "lfoRateHz", start: 1, travel: 30 },
  { kind: "macro knob", tab: "mod2", press: "[data-param=macro3].macro-knob .dial", shown: "[data-param=macro3].macro-knob", param: "macro3", start: 0.1, travel: 30 },
];

test("a drag of every slider kind moves its parameter by the travel in window pixels, as one gesture", async (t) => {
  for (const scale of [1, 1.3]) {
    const on = scale === 1 ? session : await openPage(scale);
    try {
      for (const { kind, tab, press, offset, shown, param, start, travel, axis = "y", designSpan } of dragCases) {
        for (const shift of [false, true]) {
          await t.test(`${kind}, scale ${scale}${shift ? ", Shift" : ""}`, async () => {
            if (tab) await showTab(on, tab);
            await setShown(on, param, start, shown);
            await on.control("takeGestures");
            const [dx, dy] = axis === "x" ? [travel, 0] : [0, -travel];
            await dragAt(on.page, press, dx, dy, { offset: offset && await offset(on), modifiers: shift ? ["Shift"] : [] });

            assert.deepEqual(sortedGestures(await gesturesUntilEnd(on, [param])), pairs(param));
            const span = shift ? 700 : (designSpan ? (await designSpan(on)) * scale : 200);
            const expected = Math.min(1, Math.max(0, normalisedOf(on, param, start) + travel / span));
            const reached = normalisedOf(on, param, await on.control("getParameter", { param }));
            assert.ok(Math.abs(reached - expected) < 1.5e-3, `normalised ${reached}, expected ${expected} (span ${span})`);
          });
        }
      }
      await showTab(on, "fx");
    } finally {
      if (on !== session) await endLiveSession(on);
    }
  }
  assert.deepEqual({ pageErrors: session.pageErrors, protocolErrors: session.protocolErrors }, { pageErrors: [], protocolErrors: [] });
});

test("in sync the rate knob shows and steps through the divisions, with the plug-in's gestures only", async () => {
  await showTab(session, "mod1");
  const knob = "[data-param=lfoRateHz]";
  await session.control("setParameter", { param: "lfoSyncDiv", value: 5 });
  await session.control("setParameter", { param: "lfoSync", value: 1 });
  await session.waitFor(async () => (await page.getAttribute(knob, "aria-valuetext")) === "1/4", { what: "the knob showing 1/4" });
  assert.equal(await page.textContent(`${knob} .ctl-label`), "DIVISION");
  const pointerAngle = await page.$eval(`${knob} .dial-pointer`, (line) => {
    const [x, y, c] = [Number(line.getAttribute("x2")), Number(line.getAttribute("y2")), Number(line.getAttribute("x1"))];
    return (Math.atan2(x - c, c - y) * 180 / Math.PI + 360) % 360;
  });
  assert.ok(Math.abs(pointerAngle - ((210 + 300 * 5 / 14) % 360)) < 0.5, `pointer at ${pointerAngle} degrees`);

  await session.control("takeGestures");
  await dragAt(page, `${knob} .dial`, 0, -52);
  const gestures = await gesturesUntilEnd(session, ["lfoSyncDiv"]);
  assert.equal(await session.control("getParameter", { param: "lfoSyncDiv" }), 8);
  assert.ok(gestures.every(({ param }) => param === "lfoSyncDiv"), JSON.stringify(gestures));
  assert.equal(gestures.filter(({ kind }) => kind === "begin").length, gestures.filter(({ kind }) => kind === "end").length);
  await session.waitFor(async () => (await page.getAttribute(knob, "aria-valuetext")) === "1/8", { what: "the knob showing 1/8" });
  await session.control("setParameter", { param: "lfoSync", value: 0 });
  await session.waitFor(async () => (await page.textContent(`${knob} .ctl-label`)) === "RATE", { what: "the knob free again" });
});

test("whatever ends a drag, its gesture ends once and later movement writes nothing", async (t) => {
  await showTab(session, "mod1");
  const knob = "[data-param=lfoRateHz]";
  await page.evaluate(() => document.addEventListener("pointerdown", (event) => { window.lastPointerId = event.pointerId; }, true));
  const endings = {
    "sync flips on": () => session.control("setParameter", { param: "lfoSync", value: 1 }),
    "the pointer is cancelled": () => page.$eval(knob, (element) => element.dispatchEvent(new PointerEvent("pointercancel", { pointerId: window.lastPointerId, bubbles: true }))),
    "the capture is lost": () => page.$eval(knob, (element) => element.releasePointerCapture(window.lastPointerId)),
    "the window loses the focus": () => page.evaluate(() => window.dispatchEvent(new Event("blur"))),
    // Hidden, and shown again as a real page is: the page asks for the sound's values again only
    // when it hears that it is visible.
    "the page is hidden": () => page.evaluate(() => {
      Object.defineProperty(document, "hidden", { value: true, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
      delete document.hidden;
      document.dispatchEvent(new Event("visibilitychange"));
    }),
  };
  for (const [name, end] of Object.entries(endings)) {
    await t.test(name, async () => {
      await session.control("setParameter", { param: "lfoSync", value: 0 });
      await setShown(session, "lfoRateHz", 1, knob);
      await session.control("takeGestures");
      const from = await pointOf(page, `${knob} .dial`);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x, from.y - 20, { steps: 2 });
      await end();
      await sleep(100);
      await page.mouse.move(from.x, from.y - 60, { steps: 3 });
      await page.mouse.up();

      assert.deepEqual(sortedGestures(await gesturesUntilEnd(session, ["lfoRateHz"])), pairs("lfoRateHz"));
      const reached = normalisedOf(session, "lfoRateHz", await session.control("getParameter", { param: "lfoRateHz" }));
      assert.ok(Math.abs(reached - (normalisedOf(session, "lfoRateHz", 1) + 20 / 200)) < 1.5e-3, `normalised ${reached}`);
    });
  }
  await session.control("setParameter", { param: "lfoSync", value: 0 });
});

// tab, where to double-click, what to set first ({param: value}), and the values expected after.
const resetCases = [
  ...[["Low Cut", 0, 20], ["High Cut", 2, 20000], ["Bandpass", 1, 1000]].map(([name, type, value]) =>
    ({ name: `cutoff with ${name}`, click: "[data-param=cutoff] .dial", set: { filterType: type, cutoff: 5000 }, expected: { cutoff: value } })),
  { click: "[data-param=resonance] .dial", set: { resonance: 5 }, expected: { resonance: 0.1 } },
  { click: "#secNoise [data-param=amount] .dial", set: { amount: 0.7 }, expected: { amount: 0 } },
  { click: "#secNoise [data-param=width] .dial", set: { width: 0.5 }, expected: { width: 0 } },
  { click: "#masterRow [data-param=mix] .ctl-value", set: { mix: 0.3 }, expected: { mix: 1 } },
  { click: "#masterRow [data-param=volume] .ctl-value", set: { volume: -6 }, expected: { volume: 0 } },
  { click: "[data-param=filterDrive] .fader-well", set: { filterDrive: 0.5 }, expected: { filterDrive: 0 } },
  { click: "[data-param=fbAmount] .fader-well", set: { fbAmount: 0.3 }, expected: { fbAmount: 0 } },
  { click: "[data-param=noiseSrHz] .fader-well", set: { noiseModel: 0, noiseSrHz: 1000 }, expected: { noiseSrHz: 192000 } },
  { name: "DENS in Crackle", click: "[data-param=noiseSrHz] .fader-well", set: { noiseModel: 1, noiseDensity: 0.2 }, expected: { noiseDensity: 1 }, after: { noiseModel: 0 } },
  { click: "[data-param=noiseLoHz] .fader-well", set: { noiseLoHz: 200, noiseHiHz: 5000 }, expected: { noiseLoHz: 20, noiseHiHz: 20000 } },
  { tab: "fx", click: "[data-param=ndLevel] .dial", set: { ndLevel: 0.8 }, expected: { ndLevel: 0 } },
  { tab: "fx", click: "[data-param=ndRelease] .dial", set: { ndRelease: 400 }, expected: { ndRelease: 150 } },
  { tab: "fx", click: "[data-param=grFeedback] .dial", set: { grFeedback: 0.8 }, expected: { grFeedback: 0 } },
  { tab: "fx", click: "[data-param=grMix] .dial", set: { grMix: 0.2 }, expected: { grMix: 0 } },
  { tab: "fx", click: "[data-param=grSpray] .ctl-value", set: { grSpray: 100 }, expected: { grSpray: 0 } },
  { tab: "fx", click: "[data-param=otMix] .dial", set: { otMix: 0.7 }, expected: { otMix: 0 } },
  { tab: "fx", click: "[data-param=shTilt] .dial", set: { shTilt: 0.5 }, expected: { shTilt: 0 } },
  { tab: "fx", click: "[data-param=otDepth] .ctl-value", set: { otDepth: 0.9 }, expected: { otDepth: 0.5 } },
  { tab: "fx", click: "[data-param=shHz] .ctl-value", set: { shHz: 3000 }, expected: { shHz: 1000 } },
  { tab: "mod1", click: "[data-param=lfoRateHz] .dial", set: { lfoRateHz: 5 }, expected: { lfoRateHz: 1 } },
  { tab: "mod1", click: "[data-param=lfoDepth] .dial", set: { lfoDepth: 0.3 }, expected: { lfoDepth: 1 } },
  { tab: "mod1", click: "[data-param=lfo2RateHz] .dial", set: { lfo2RateHz: 0.1 }, expected: { lfo2RateHz: 1 } },
  { tab: "mod1", click: "[data-param=lfo2Depth] .dial", set: { lfo2Depth: 0 }, expected: { lfo2Depth: 1 } },
  { tab: "mod2", click: "[data-param=envAttack] .dial", set: { envAttack: 50 }, expected: { envAttack: 5 } },
  { tab: "mod2", click: "[data-param=envDecay] .dial", set: { envDecay: 800 }, expected: { envDecay: 150 } },
  { tab: "mod2", click: "[data-param=envThresh] .ctl-value", set: { envThresh: -40 }, expected: { envThresh: -24 } },
  { name: "macro3 knob, unipolar", tab: "mod2", click: "[data-param=macro3].macro-knob .dial", set: { macro3: 0.4 }, expected: { macro3: 0 } },
  { name: "macro2 box, bipolar", click: "#macro2Box .ctl-value", set: { macro2Pol: 1, macro2: 0.9 }, expected: { macro2: 0.5 }, after: { macro2Pol: 0 } },
  { name: "macro1 ring, bipolar", click: ring, offset: ringTop, set: { macro1Pol: 1, macro1: 0.2 }, expected: { macro1: 0.5 }, after: { macro1Pol: 0 } },
];

test("a double-click resets to the table's value as one gesture with one value", async (t) => {
  for (const { name, tab, click, offset, set, expected, after: restore = {} } of resetCases) {
    await t.test(name ?? Object.keys(expected).join(" "), async () => {
      if (tab) await showTab(session, tab);
      for (const [param, value] of Object.entries(set)) await session.control("setParameter", { param, value });
      await sleep(200);
      await session.control("takeGestures");
      await clickAt(page, click, { clickCount: 2, offset: offset && await offset(session) });

      const params = Object.keys(expected);
      assert.deepEqual(sortedGestures(await gesturesUntilEnd(session, params)), pairs(...params));
      for (const [param, value] of Object.entries(expected)) {
        const reached = await session.control("getParameter", { param });
        assert.ok(Math.abs(reached - value) <= Math.abs(value) * 1e-4 + 1e-5, `${param} ${reached}, expected ${value}`);
      }
      for (const [param, value] of Object.entries(restore)) await session.control("setParameter", { param, value });
    });
  }
  await showTab(session, "fx");
});

test("the band fader keeps its gap, picks a handle or the whole band, and corrects a stored pair", async (t) => {
  const well = "[data-param=noiseLoHz] .fader-well";
  const travel = await wellTravel(session, well);
  const hz = (n) => plainOf(session, "noiseLoHz", n);
  const norm = (plain) => normalisedOf(session, "noiseLoHz", plain);
  const cases = [
    {
      name: "a stored pair closer than the gap is written as the pair shown on the next press",
      low: 1000, high: 1100, press: ".band-high", travel: 0,
      expected: (a) => ({ noiseLoHz: hz(a), noiseHiHz: hz(a + 0.25) }), gestures: ["noiseLoHz", "noiseHiHz"],
    },
    {
      name: "pressing inside the band away from both handles drags the whole band",
      low: 100, high: 3000, press: ".band-fill", travel: 20,
      expected: (a, b) => ({ noiseLoHz: hz(a + 20 / travel), noiseHiHz: hz(b + 20 / travel) }), gestures: ["noiseLoHz", "noiseHiHz"],
    },
    {
      name: "the high handle stops a quarter of the range above the low one",
      low: 200, high: 8000, press: ".band-high", travel: -70,
      expected: (a) => ({ noiseLoHz: hz(a), noiseHiHz: hz(a + 0.25) }), gestures: ["noiseHiHz"],
    },
    {
      name: "the low handle stops at the bottom",
      low: 200, high: 8000, press: ".band-low", travel: -70,
      expected: (a, b) => ({ noiseLoHz: 20, noiseHiHz: hz(b) }), gestures: ["noiseLoHz"],
    },
  ];
  for (const { name, low, high, press, travel: distance, expected, gestures } of cases) {
    await t.test(name, async () => {
      await session.control("setParameter", { param: "noiseLoHz", value: low });
      await setShown(session, "noiseHiHz", high, `${well} .band-high`);
      await session.control("takeGestures");
      await dragAt(page, `${well} ${press}`, 0, -distance);
      assert.deepEqual(sortedGestures(await gesturesUntilEnd(session, gestures)), pairs(...gestures));
      for (const [param, value] of Object.entries(expected(norm(low), norm(high)))) {
        const reached = await session.control("getParameter", { param });
        assert.ok(Math.abs(norm(reached) - norm(value)) < 2e-3, `${param} ${reached}, expected ${value}`);
      }
    });
  }
});

test("macro names: blanks restore the default and clear the name, typing stops at 14, a focused field keeps its text", async () => {
  await showTab(session, "mod2");
  const field = (index) => `input[data-macro-field=macro${index}]`;
  const namesCalls = () => session.nativeCalls.filter((call) => call.name === "setMacroName").map((call) => call.params);
  const loadNames = async () => {
    await session.callNative("loadPreset", "user-names");
    await session.waitFor(async () => (await page.textContent("#macro2Box .macro-name")) === "Air", { what: "the preset's names shown" });
  };

  // A preset's name may be longer than a typed one: it is shown whole, as text.
  await loadNames();
  assert.deepEqual(await page.$$eval("input[data-macro-field]", (fields) => fields.map((input) => input.value)), ["M1", "Air", longName]);
  assert.equal(await page.textContent("#macro3Box .macro-name"), longName);
  assert.equal(await page.$$eval("#macro3Box b", (bold) => bold.length), 0);

  await clickAt(page, field(2));
  await page.keyboard.press("ControlOrMeta+A");
  await typeText(page, "   ");
  await page.keyboard.press("Enter");
  assert.equal(await page.inputValue(field(2)), "M2");
  assert.equal(await page.textContent("#macro2Box .macro-name"), "M2");
  assert.deepEqual(namesCalls().at(-1), [1, ""]);
  assert.equal((await session.callNative("getMacroNames")).m2, "M2");

  await clickAt(page, field(1), { clickCount: 3 });
  await typeText(page, "ABCDEFGHIJKLMNOPQRST");
  assert.equal(await page.inputValue(field(1)), "ABCDEFGHIJKLMN");
  // Pasted text meets the same limit.
  await clickAt(page, field(3));
  await page.keyboard.press("ControlOrMeta+A");
  await page.keyboard.press("Backspace");
  await page.keyboard.insertText("0123456789abcdefghij");
  assert.equal(await page.inputValue(field(3)), "0123456789abcd");
  await page.keyboard.press("Escape");
  assert.deepEqual(namesCalls().slice(-2), [[0, "ABCDEFGHIJKLMN"], [2, "0123456789abcd"]]);

  await clickAt(page, field(1), { clickCount: 3 });
  await typeText(page, "keep");
  await loadNames();
  assert.equal(await page.inputValue(field(3)), longName);
  assert.equal(await page.inputValue(field(1)), "keep");
  assert.ok(await page.$eval(field(1), (input) => input === document.activeElement));
  await page.keyboard.press("Enter");
  assert.deepEqual(namesCalls().at(-1), [0, "keep"]);
  await showTab(session, "fx");
});

test("AUTO GAIN flashes its warning on silence and otherwise shows whether the volume is still matched", async () => {
  const button = "#autoGain button";
  const lamp = () => page.getAttribute("#autoGain", "data-lamp");
  const levelEvent = (below) => {
    const start = session.events.length;
    return session.waitForEvent((event, index) => index > start && event.eventId === "viz"
      && (below ? event.payload.inLvl < 0.0005 : event.payload.inLvl > 0.01), 10_000);
  };
  try {
    await session.control("signal", { kind: "silence" });
    // The input level falls slowly; the plug-in refuses once it is below -60 dB.
    await levelEvent(true);
    const volume = await session.control("getParameter", { param: "volume" });
    // The flash is watched by the page itself: a poll from here can miss 600 ms on a busy machine.
    await page.evaluate(() => {
      const host = document.getElementById("autoGain");
      window.__flash = [];
      new MutationObserver(() => window.__flash.push({ on: host.classList.contains("warning"), at: performance.now() }))
        .observe(host, { attributes: true, attributeFilter: ["class"] });
    });
    await clickAt(page, button);
    const flash = () => page.evaluate(() => {
      const on = window.__flash.find((change) => change.on);
      const off = on && window.__flash.find((change) => !change.on && change.at > on.at);
      return off ? { on, off } : null;
    });
    const { on, off } = await session.waitFor(flash, { what: "the warning on, then off" });
    assert.ok(off.at - on.at >= 550 && off.at - on.at < 1500, `the flash lasted ${off.at - on.at} ms`);
    assert.equal(await lamp(), "neutral");
    assert.equal(await session.control("getParameter", { param: "volume" }), volume);
  } finally {
    await session.control("signal", { kind: "demo" });
  }
  await levelEvent(false);
  await clickAt(page, button);
  await session.waitFor(async () => (await lamp()) === "synced", { what: "the lamp synced" });
  const matched = await session.control("getParameter", { param: "volume" });
  await session.control("setParameter", { param: "volume", value: matched > 0 ? matched - 3 : matched + 3 });
  await session.waitFor(async () => (await lamp()) === "stale", { what: "the lamp stale after a host change" });
});

test("host automation moves every kind of control and no gesture comes back", async (t) => {
  const aria = (selector) => () => page.getAttribute(selector, "aria-valuenow").then(Number);
  const text = (selector) => () => page.textContent(selector);
  const hasClass = (selector, name) => () => page.$eval(selector, (element, className) => element.classList.contains(className), name);
  const cases = [
    { kind: "knob", param: "amount", values: [0.25, 0.75], shown: aria("#secNoise [data-param=amount]") },
    { kind: "value box", param: "mix", values: [0.25, 0.75], shown: aria("#masterRow [data-param=mix]") },
    { kind: "vertical fader", param: "filterDrive", values: [0.25, 0.75], shown: aria("[data-param=filterDrive]") },
    { kind: "band fader", param: "noiseLoHz", values: [40, 80], shown: aria(".band-low") },
    { kind: "segmented", param: "filterType", values: [0, 2], shown: () => page.$eval("[data-param=filterType] .seg-cell.on", (cell) => Number(cell.dataset.index)) },
    { kind: "cycle", param: "filterSlope", values: [0, 1], shown: text("[data-param=filterSlope] .cycle-cell"), texts: ["12", "24"] },
    { kind: "dropdown", param: "grDelay", values: [0, 5], shown: text("[data-param=grDelay] .dropdown-text"), texts: ["1/16", "1/2"] },
    { kind: "toggle", param: "ndMode", values: [0, 1], shown: text("[data-param=ndMode] .toggle-text"), texts: ["FLW", "TRG"] },
    { kind: "enable dot", param: "grEnable", values: [0, 1], shown: hasClass("[data-param=grEnable] .enable-dot", "on"), texts: [false, true] },
    { kind: "macro ring", param: "macro1", values: [0.25, 0.75], shown: aria("#macro1Ring") },
    { kind: "macro box", param: "macro2", values: [0.25, 0.75], shown: aria("#macro2Box") },
    { kind: "macro knob", param: "macro3", values: [0.25, 0.75], shown: aria("[data-param=macro3].macro-knob") },
    { kind: "polarity", param: "macro3Pol", values: [1, 0], shown: hasClass("[data-macro=macro3] .polarity", "bipolar"), texts: [true, false] },
    { kind: "rate knob", param: "lfoRateHz", values: [0.5, 4], shown: aria("[data-param=lfoRateHz]") },
  ];
  for (const { kind, param, values, shown, texts } of cases) {
    await t.test(kind, async () => {
      await session.control("takeGestures");
      for (const [i, value] of values.entries()) {
        await session.control("setParameter", { param, value });
        const want = texts ? texts[i] : value;
        await session.waitFor(async () => {
          const seen = await shown();
          return typeof want === "number" ? Math.abs(seen - want) <= Math.abs(want) * 1e-4 + 1e-6 : seen === want;
        }, { what: `${kind} showing ${want}` });
      }
      await sleep(200);
      assert.deepEqual(await session.control("takeGestures"), []);
    });
  }
});

test("panels follow their switches: the noise model, the Comb note, the follower's mode, a module's dot", async (t) => {
  const visible = (selector) => page.isVisible(selector);
  const hasClass = (selector, name) => page.$eval(selector, (element, className) => element.classList.contains(className), name);
  const until = (what, condition) => session.waitFor(condition, { what });

  await t.test("Crackle swaps the source cycle, binds DENS and disables SR POS; Standard undoes it", async () => {
    for (const [model, crackle] of [[1, true], [0, false]]) {
      await session.control("setParameter", { param: "noiseModel", value: model });
      await until(`the ${crackle ? "DENS" : "SR"} label`, async () => (await page.textContent("[data-crackle-param] .ctl-label")) === (crackle ? "DENS" : "SR"));
      assert.deepEqual([await visible("[data-param=noiseCrackleType]"), await visible("[data-param=noiseType]"), await hasClass("[data-param=noiseSrPos]", "disabled")],
        [crackle, !crackle, crackle]);
      assert.equal(await page.getAttribute("[data-crackle-param]", "aria-valuemax"), crackle ? "1" : "192000");
    }
  });

  await t.test("with NOTE set, the cutoff shows Hz in Clean and its note as soon as the model is Comb", async () => {
    const shown = () => page.getAttribute("#secFilter [data-param=cutoff]", "aria-valuetext");
    await session.control("setParameter", { param: "filterChar", value: 0 });
    await session.control("setParameter", { param: "cutoff", value: 440 });
    await until("440 Hz", async () => (await shown()) === "440 Hz");
    await session.control("setParameter", { param: "filterChar", value: 1 });
    await until("A4", async () => (await shown()) === "A4");
    await session.control("setParameter", { param: "filterChar", value: 0 });
    await until("Hz again", async () => (await shown()) === "440 Hz");
  });

  await t.test("THRESH dims while the follower follows; a module dims while its dot is off", async () => {
    await showTab(session, "mod2");
    for (const on of [0, 1]) {
      await session.control("setParameter", { param: "envMode", value: on });
      await session.control("setParameter", { param: "envEnable", value: on });
      await until(`envMode ${on}`, async () => (await hasClass("[data-param=envThresh]", "dim")) === !on);
      await until(`envEnable ${on}`, async () => (await hasClass("#tabMod2 .module:has([data-param=envEnable])", "off")) === !on);
    }
    await showTab(session, "fx");
  });
});

test("clicks: a cycle steps and wraps, a dropdown chooses and closes, a polarity flip moves the macro to its neutral position", async (t) => {
  const getParameter = (param) => session.control("getParameter", { param });

  await t.test("cycle", async () => {
    await session.control("setParameter", { param: "filterSlope", value: 1 });
    await session.waitFor(async () => (await page.textContent("[data-param=filterSlope] .cycle-cell")) === "24", { what: "24" });
    await clickAt(page, "[data-param=filterSlope] .cycle-cell");
    await session.waitFor(async () => (await getParameter("filterSlope")) === 0, { what: "the slope wrapped to 12 dB" });
    await clickAt(page, "[data-param=filterSlope] .cycle-cell");
    await session.waitFor(async () => (await getParameter("filterSlope")) === 1, { what: "the slope back at 24 dB" });
  });

  await t.test("dropdown", async () => {
    const list = "[data-param=grDelay] .dropdown-list";
    await clickAt(page, "[data-param=grDelay] .dropdown-button");
    assert.ok(await page.isVisible(list));
    await clickAt(page, `${list} .dropdown-item[data-index="3"]`);
    await session.waitFor(async () => (await getParameter("grDelay")) === 3, { what: "grDelay 1/4" });
    assert.ok(await page.isHidden(list));
    await clickAt(page, "[data-param=grDelay] .dropdown-button");
    await clickAt(page, "#secFilter .sec-title");
    assert.ok(await page.isHidden(list), "a click elsewhere closes the list");
  });

  await t.test("wave icons on the button and every item", async () => {
    await showTab(session, "mod1");
    await clickAt(page, "[data-param=lfoWave] .dropdown-button");
    assert.equal(await page.$$eval("[data-param=lfoWave] .dropdown-button .wave-icon", (icons) => icons.length), 1);
    assert.equal(await page.$$eval("[data-param=lfoWave] .dropdown-item .wave-icon path", (paths) => paths.filter((path) => path.getAttribute("d")).length), 10);
    await clickAt(page, "[data-param=lfoWave] .dropdown-button");
    await showTab(session, "fx");
  });

  await t.test("polarity", async () => {
    await showTab(session, "mod2");
    const knob = "[data-param=macro3].macro-knob";
    await setShown(session, "macro3", 0.3, knob);
    await session.control("takeGestures");
    await clickAt(page, "[data-macro=macro3] .polarity");
    await session.waitFor(async () => (await page.getAttribute(knob, "aria-valuetext")) === "+0%", { what: "+0%" });
    const gestures = await gesturesUntilEnd(session, ["macro3", "macro3Pol"]);
    assert.deepEqual(sortedGestures(gestures), pairs("macro3", "macro3Pol"));
    assert.deepEqual([await getParameter("macro3Pol"), await getParameter("macro3")], [1, 0.5]);
    await clickAt(page, "[data-macro=macro3] .polarity");
    await session.waitFor(async () => (await page.getAttribute(knob, "aria-valuetext")) === "0%", { what: "0%" });
    assert.deepEqual([await getParameter("macro3Pol"), await getParameter("macro3")], [0, 0]);
    await showTab(session, "fx");
  });
});

test("without the plug-in, choices show \"--\" or nothing, AUTO GAIN does nothing and the macros keep their names", async () => {
  const plain = await openSession({ bridge: false });
  try {
    await plain.ready;
    await plain.waitFor(() => plain.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
    // Nothing is stored in a plain browser, so the tour greets first.
    await plain.waitFor(() => plain.page.evaluate(() => document.body.classList.contains("touring")), { what: "the tour" });
    await clickAt(plain.page, ".tour-back");
    await plain.page.evaluate(() => window.__applyMode("pro", false));
    await clickAt(plain.page, "#autoGain button");
    await sleep(300);
    assert.deepEqual(await plain.page.evaluate(() => ({
      dropdown: document.querySelector("[data-param=grDelay] .dropdown-text").textContent,
      cycle: document.querySelector("[data-param=filterSlope] .cycle-cell").textContent,
      cells: document.querySelectorAll("[data-param=filterType] .seg-cell").length,
      autoGain: [document.getElementById("autoGain").dataset.lamp, document.getElementById("autoGain").classList.contains("warning")],
      names: [...document.querySelectorAll("input[data-macro-field]")].map((field) => field.value),
    })), { dropdown: "--", cycle: "", cells: 0, autoGain: ["neutral", false], names: ["M1", "M2", "M3"] });
    assert.deepEqual(plain.pageErrors, []);
  } finally {
    await plain.close();
  }
});
