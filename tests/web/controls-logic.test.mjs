// The controls' pure logic, called directly: value texts, short labels, notes, macro texts, drag
// spans and values, window-pixel factors, the reset table, the band fader's rules, and the steps
// the wheel and the keys take.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  bandTarget, dragSpan, dragValue, effectivePair, handleCentre, moveBand, normalisedOf, resetNormalised,
  violatesGap, windowFactors,
} from "../../WebUI/src/dragmath.js";
import { gestureBurst, sliderKey, steppedValue, wheelNotches } from "../../WebUI/src/controls/stepping.js";
import { cellOrder, choiceText, macroText, noteText, rateText, shortLabel, valueText } from "../../WebUI/src/valuetext.js";
import { wavePath } from "../../WebUI/src/waveshapes.js";

const unitRange = { start: 0, end: 1 };
const amountRange = { start: -1, end: 1 };

test("value texts by unit, knob and value box", async (t) => {
  const cases = [
    ["hz", 999, "999 Hz", "999"],
    ["hz", 999.4, "999 Hz", "999"],
    ["hz", 1000, "1.00 kHz", "1.0k"],
    ["hz", 999.99994, "1.00 kHz", "1.0k"],
    ["hz", 19999, "20.00 kHz", "20.0k"],
    ["ms", 9.94, "9.9 ms", "10ms"],
    ["ms", 10, "10 ms", "10ms"],
    ["ms", 150.4, "150 ms", "150ms"],
    ["ms", 1500, "1.50 s", "1.5s"],
    ["ms", 999.7, "1.00 s", "1.0s"],
    ["db", 0, "0.0 dB", "0.0 dB"],
    ["db", -0.04, "0.0 dB", "0.0 dB"],
    ["db", 3.25, "+3.3 dB", "+3.3 dB"],
    ["db", -36, "-36.0 dB", "-36.0 dB"],
    ["pct", 0.404, "40%", "40%"],
    ["tiltdb", 0, "+0.0 dB", "+0.0 dB"],
    ["tiltdb", -0.5, "-6.0 dB", "-6.0 dB"],
    ["tiltdb", 1, "+12.0 dB", "+12.0 dB"],
  ];
  for (const [unit, v, knob, box] of cases)
    await t.test(`${unit} ${v}`, () => {
      assert.equal(valueText({ unit, v, n: 0, range: unitRange }), knob);
      assert.equal(valueText({ unit, v, n: 0, range: unitRange, box: true }), box);
    });
  await t.test("position, plain ranges, missing values", () => {
    assert.equal(valueText({ unit: "pos", v: 5, n: 0.456, range: { start: 0.1, end: 10 } }), "46%");
    assert.deepEqual([0.5, 0, -0.256, 0.001].map((v) => valueText({ v, range: amountRange })), ["+0.50", "0.00", "-0.26", "0.00"]);
    assert.equal(valueText({ v: 0.5, range: unitRange }), "50%");
    assert.equal(valueText({ v: 0.301, range: { start: 0, end: 0.45 } }), "0.30");
    assert.equal(valueText({ unit: "hz", v: undefined, range: unitRange }), "--");
    assert.deepEqual([rateText(1), rateText(0.014), rateText(30)], ["1.00 Hz", "0.01 Hz", "30.00 Hz"]);
    assert.equal(rateText(999.999), "1.00 kHz");
  });
});

test("choices: short labels, note values unchanged, \"--\" until the texts arrive, cells in the asked order", () => {
  assert.deepEqual(["High Cut", "Smooth Rnd", "S&H", "Aggressive", "24 dB/oct", "Crackle", "1/16.", "1/8T", "1/4", "Unknown thing"].map(shortLabel),
    ["HCUT", "RND", "S/H", "AGGRO", "24", "CRKL", "1/16.", "1/8T", "1/4", "UNK"]);
  assert.deepEqual([choiceText([], -1), choiceText(["a", "b"], 1), choiceText(["a"], 3), choiceText(undefined, 0), choiceText(["a"], -0)],
    ["--", "b", "--", "--", "a"]);
  assert.deepEqual([cellOrder("2,1,0", 3), cellOrder("", 3), cellOrder("2,1", 3), cellOrder("2,2,0", 3), cellOrder("2,1,0", 4), cellOrder("2,1,0", 0)],
    [[2, 1, 0], [0, 1, 2], [0, 1, 2], [0, 1, 2], [0, 1, 2, 3], []]);
});

test("the cutoff as a note: name, octave and cents", () => {
  assert.deepEqual([440, 138.59 * 1.007, 73.42 * 0.996, 261.63, 20, 20000, 0, -5].map(noteText),
    ["A4", "C#3 +12", "D2 -7", "C4", "D#0 +49", "D#10 +8", "--", "--"]);
});

test("macro texts: unipolar percent of the range, bipolar signed from the centre", () => {
  assert.deepEqual([[0, false], [0.257, false], [1, false], [0.5, true], [0.498, true], [0, true], [1, true], [0.75, true]]
    .map(([n, bipolar]) => macroText(n, bipolar)), ["0%", "26%", "100%", "+0%", "+0%", "-100%", "+100%", "+50%"]);
});

test("drag spans and values: 200 px, 240 in sync, 700 with Shift, a control's own travel", () => {
  assert.deepEqual([dragSpan(), dragSpan({ sync: true }), dragSpan({ shift: true }), dragSpan({ shift: true, sync: true }),
    dragSpan({ travel: 88 }), dragSpan({ travel: 88, shift: true })], [200, 240, 700, 700, 88, 700]);
  assert.deepEqual([dragValue(0, 200, 200), dragValue(0, 200, 700), dragValue(0.5, -400, 200), dragValue(0.9, 50, 200)],
    [1, 200 / 700, 0, 1]);
});

test("window pixels under zoom, whether the engine zooms rectangles or not", () => {
  // Chromium zooms rectangles (832 of 640), WebKitGTK does not (640 of 640); both need the same answer.
  assert.deepEqual(windowFactors({ zoom: 1.3, rectWidth: 832, layoutWidth: 640 }), { layout: 1.3, rect: 1 });
  assert.deepEqual(windowFactors({ zoom: 1.3, rectWidth: 640, layoutWidth: 640 }), { layout: 1.3, rect: 1.3 });
  assert.deepEqual(windowFactors({ zoom: 1, rectWidth: 0, layoutWidth: 0 }), { layout: 1, rect: 1 });
});

test("reset values: the table, the cutoff by filter type and the default rule", async (t) => {
  const cutoffRange = { start: 20, end: 20000, skew: 0.25 };
  const cases = [
    ["cutoff", cutoffRange, "Low Cut", 0],
    ["cutoff", cutoffRange, "High Cut", 1],
    ["cutoff", cutoffRange, "Bandpass", ((1000 - 20) / 19980) ** 0.25],
    ["resonance", { start: 0.1, end: 10, skew: 0.5 }, "", 0],
    ["volume", { start: -36, end: 12, skew: 1 }, "", 0.75],
    ["envThresh", { start: -60, end: 0, skew: 1 }, "", 0.6],
    ["noiseHiHz", cutoffRange, "", 1],
    ["noiseSrHz", { start: 200, end: 192000, skew: 0.25 }, "", 1],
    ["mix", unitRange, "", 1],
    ["otDepth", unitRange, "", 0.5],
    ["lfoToCutoff", { ...amountRange, skew: 1 }, "", 0.5],
    ["grFeedback", { start: 0, end: 0.95, skew: 1 }, "", 0],
    ["lfoDepth", unitRange, "", 1],
    ["lfo2Depth", unitRange, "", 1],
    ["noiseDensity", unitRange, "", 0.4],
    ["envDecay", { start: 5, end: 2000, skew: 0.3 }, "", ((150 - 5) / 1995) ** 0.3],
    ["ndRelease", { start: 5, end: 500, skew: 0.3 }, "", ((150 - 5) / 495) ** 0.3],
    ["shHz", { start: 200, end: 8000, skew: 0.3 }, "", ((1000 - 200) / 7800) ** 0.3],
    ["macro2", unitRange, "", 0],
  ];
  for (const [id, range, filterType, expected] of cases)
    await t.test(`${id} ${filterType}`, () => assert.ok(Math.abs(resetNormalised(id, range, filterType) - expected) < 1e-9,
      `${resetNormalised(id, range, filterType)} != ${expected}`));
  assert.equal(normalisedOf(50000, cutoffRange), 1);
  assert.equal(normalisedOf(1, cutoffRange), 0);
});

test("band fader: effective pair, the gap, handle hits, nearest handle, whole band", async (t) => {
  assert.deepEqual(effectivePair(0.2, 0.9), { a: 0.2, b: 0.9 });
  assert.deepEqual(effectivePair(0.5, 0.6), { a: 0.5, b: 0.75 });
  assert.deepEqual(effectivePair(0.9, 0.95), { a: 0.75, b: 1 });
  assert.deepEqual([violatesGap(0.5, 0.6), violatesGap(0.5, 0.75), violatesGap(0, 1)], [true, false, false]);
  assert.equal(handleCentre(0, 112), 6);
  assert.equal(handleCentre(1, 112), 106);

  const well = 112; // 100 px of travel
  const cases = [
    { name: "on the low handle", a: 0.2, b: 0.8, y: 26 + 11, target: "low" },
    { name: "on the high handle's reach", a: 0.2, b: 0.8, y: 86 - 12, target: "high" },
    { name: "between, far from both", a: 0.2, b: 0.8, y: 56, target: "band" },
    { name: "between, pinned at both ends", a: 0, b: 1, y: 56, target: "low" },
    { name: "pinned, nearer the top", a: 0, b: 1, y: 80, target: "high" },
    { name: "below both", a: 0.5, b: 0.9, y: 2, target: "low" },
    { name: "above both", a: 0.2, b: 0.5, y: 110, target: "high" },
    { name: "just off a handle, inside the band", a: 0.3, b: 0.6, y: 36 + 13, target: "band" },
  ];
  for (const { name, target, ...where } of cases)
    await t.test(name, () => assert.equal(bandTarget({ ...where, wellHeight: well }), target));

  const rounded = ({ low, high }) => ({ low: Number(low.toFixed(9)), high: Number(high.toFixed(9)) });
  const moves = [
    ["band", 0.5, { low: 0.4, high: 1 }],
    ["band", -0.5, { low: 0, high: 0.6 }],
    ["low", 0.5, { low: 0.55, high: 0.8 }],
    ["low", -1, { low: 0, high: 0.8 }],
    ["high", -0.5, { low: 0.2, high: 0.45 }],
    ["high", 0.5, { low: 0.2, high: 1 }],
  ];
  for (const [target, d, expected] of moves)
    assert.deepEqual(rounded(moveBand(target, 0.2, 0.8, d)), expected, `${target} by ${d}`);
});

test("every wave has an icon path inside its box; unknown waves draw nothing", () => {
  for (const wave of ["Sine", "Triangle", "Saw", "Square", "S&H", "Smooth Rnd", "Duck A", "Duck B", "Gate A", "Gate B"]) {
    const numbers = wavePath(wave, 26, 12).slice(1).split(/[LM,]/).map(Number);
    assert.ok(numbers.length > 10 && numbers.every((value) => value >= 0 && value <= 26), wave);
    assert.ok(numbers.filter((_, i) => i % 2).every((y) => y >= 0.99 && y <= 11.01), wave);
  }
  assert.equal(wavePath("Nope", 26, 12), "");
});

test("wheel notches from every kind of wheel event: mouse, lines, pages, trackpad and Shift", () => {
  const cases = [
    [{ deltaY: -100 }, 1, "a mouse notch away"],
    [{ deltaY: 300 }, -3, "three notches toward"],
    [{ deltaY: -3, deltaMode: 1 }, 1, "three lines"],
    [{ deltaY: 1, deltaMode: 2 }, -1, "a page"],
    [{ deltaY: -4 }, 0.04, "a trackpad's few pixels"],
    [{ deltaX: -100, deltaY: 0 }, 1, "Shift turned into a horizontal notch"],
    [{ deltaY: -77, wheelDeltaY: 120 }, 1, "WebKitGTK's notch at the small size, counted, not measured in pixels"],
    [{ deltaY: 92, wheelDeltaY: -120 }, -1, "and at the large size"],
    [{ deltaX: -77, wheelDeltaX: 120 }, 1, "a counted notch turned horizontal by Shift"],
    [{ deltaY: -4, wheelDeltaY: 4.8 }, 0.04, "a trackpad's counted fraction"],
  ];
  for (const [event, notches, what] of cases) assert.ok(Math.abs(wheelNotches(event) - notches) < 1e-12, what);
});

test("keys on a continuous control: steps, ends, reset; shortcuts and other keys left alone", () => {
  const cases = [
    [{ key: "ArrowUp" }, { by: 0.01 }], [{ key: "ArrowRight" }, { by: 0.01 }], [{ key: "ArrowDown" }, { by: -0.01 }],
    [{ key: "ArrowLeft", shiftKey: true }, { by: -0.001 }], [{ key: "PageUp" }, { by: 0.1 }], [{ key: "PageDown" }, { by: -0.1 }],
    [{ key: "Home" }, { to: 0 }], [{ key: "End" }, { to: 1 }], [{ key: "Delete" }, { reset: true }], [{ key: "Backspace" }, { reset: true }],
    [{ key: "ArrowUp", ctrlKey: true }, null], [{ key: "ArrowUp", altKey: true }, null], [{ key: "Tab" }, null], [{ key: "a" }, null],
  ];
  for (const [event, action] of cases) assert.deepEqual(sliderKey(event), action, JSON.stringify(event));
});

test("a step stays inside the range and moves at least one interval of a stepped parameter", () => {
  const spray = { start: 0, end: 250, skew: 1, interval: 1 };
  const cases = [
    { n: 0.5, by: 0.01, range: unitRange, expected: 0.51 },
    { n: 0.995, by: 0.01, range: unitRange, expected: 1 },
    { n: 0.004, by: -0.01, range: unitRange, expected: 0 },
    { n: 0.4, by: 0.001, range: spray, expected: 101 / 250, what: "a thousandth is less than 1 ms: one interval" },
    { n: 0.4, by: -0.001, range: spray, expected: 99 / 250 },
    { n: 0.4, by: 0.01, range: spray, expected: 103 / 250, what: "2.5 ms rounds to 3" },
    { n: 1, by: 0.001, range: spray, expected: 1, what: "no interval past the end" },
  ];
  for (const { n, by, range, expected, what = `${n} by ${by}` } of cases)
    assert.ok(Math.abs(steppedValue(n, by, range) - expected) < 1e-9, `${what}: ${steppedValue(n, by, range)}`);
});

test("a burst of touches is one gesture, ended after the quiet time or at once", async () => {
  const calls = [];
  const burst = gestureBurst({ begin: () => calls.push("begin"), end: () => calls.push("end") }, 30);
  burst.touch();
  burst.touch();
  await new Promise((resolve) => setTimeout(resolve, 15));
  burst.touch();
  assert.deepEqual(calls, ["begin"]);
  await new Promise((resolve) => setTimeout(resolve, 60));
  assert.deepEqual(calls, ["begin", "end"]);
  burst.touch();
  burst.finish();
  burst.finish();
  assert.deepEqual(calls, ["begin", "end", "begin", "end"]);
});
