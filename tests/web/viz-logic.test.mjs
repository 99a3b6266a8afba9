// The visualiser's pure logic, called directly: event fields, the pulse, the rings, the meters and
// the mascot's sprite, mood and explosion rule.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  audioAfterEvent, bodyGeometry, decayedPop, filterTypes, initialAudio, meterHeight, meterPeak, popAfterHit, popScale, rings,
} from "../../WebUI/src/vizmodel.js";
import { explodesOnFeedback, featuresFrom, mood, roles, spriteCells, spriteWidth } from "../../WebUI/src/mascotsprite.js";

const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} ≠ ${expected}`);

test("an event replaces only the fields it carries as finite numbers", async (t) => {
  const before = { low: 0.2, mid: 0.3, high: 0.4, inLvl: 0.5, outLvl: 0.6 };
  const cases = [
    { name: "every field", event: { low: 0.7, mid: 0.1, high: 0, inLvl: 0.05, outLvl: 2 }, expected: { low: 0.7, mid: 0.1, high: 0, inLvl: 0.05, outLvl: 2 } },
    { name: "nothing", event: {}, expected: {} },
    { name: "not an object", event: "loud", expected: {} },
    { name: "null", event: null, expected: {} },
    { name: "NaN and infinities", event: { low: Number.NaN, mid: Number.POSITIVE_INFINITY, inLvl: Number.NEGATIVE_INFINITY }, expected: {} },
    { name: "numbers as text", event: { high: "0.9", outLvl: "1" }, expected: {} },
    { name: "null fields", event: { low: null, inLvl: null }, expected: {} },
    { name: "bands limited to [0, 1]", event: { low: 1.5, mid: -0.2 }, expected: { low: 1, mid: 0 } },
    { name: "negative levels read as 0", event: { inLvl: -0.3 }, expected: { inLvl: 0 } },
  ];
  for (const { name, event, expected } of cases)
    await t.test(name, () => assert.deepEqual(audioAfterEvent(before, event), { ...before, ...expected }));
  assert.deepEqual(audioAfterEvent(initialAudio, undefined), initialAudio);
});

test("a hit swells the drawing by 14 % and the swell relaxes by 0.86 a frame", () => {
  let pop = popAfterHit(0, 1);
  close(popScale(pop), 1.14, "at the hit");
  pop = decayedPop(pop);
  close(popScale(pop), 1 + 0.14 * 0.86, "one frame on");
  pop = decayedPop(pop);
  close(popScale(pop), 1 + 0.14 * 0.86 * 0.86, "two frames on");
  assert.equal(popAfterHit(0.5, 0.3), 0.5, "a weaker hit leaves the pulse");
  assert.equal(popAfterHit(0.5, Number.NaN), 0.5, "a broken hit leaves the pulse");
  assert.equal(popAfterHit(0, 7), 1, "a hit is limited to 1");
  assert.equal(decayedPop(0.0023), 0, "a pulse below 0.002 ends");
});

const quiet = { low: 0, mid: 0, high: 0 };

function drawnRings({ reso = 0.5, type = filterTypes.bandpass, audio = quiet, cut = 0.5, wid = 0, modAmt = 0 } = {}) {
  const geometry = bodyGeometry({ size: 280, cut, reso, wid, modAmt, noise: 0, clock1: 0, high: audio.high });
  return { geometry, rings: rings(geometry, { reso, type, clock1: 0, audio }) };
}

const brightest = (list) => list.reduce((best, ring, k) => (ring.alpha > list[best].alpha ? k : best), 0);

test("the rings follow resonance, filter type and the audio bands", async (t) => {
  const cases = [
    { name: "resonance at its minimum: 8 rings", reso: 0, count: 8 },
    { name: "resonance at its maximum: 24 rings", reso: 1, count: 24 },
    { name: "Bandpass lights the middle", reso: 1, count: 24, brightest: [11, 12] },
    { name: "Low Cut lights the outer latitudes", type: filterTypes.lowCut, reso: 1, count: 24, brightest: [0, 23] },
    { name: "High Cut lights the top", type: filterTypes.highCut, reso: 1, count: 24, brightest: [0] },
    { name: "highs light the poles over Bandpass", audio: { low: 0, mid: 0, high: 1 }, reso: 0, count: 8, brightest: [0, 7] },
  ];
  for (const { name, reso, type, audio, count, brightest: expected } of cases) {
    await t.test(name, () => {
      const { rings: list } = drawnRings({ reso, type, audio });
      assert.equal(list.length, count);
      if (expected) assert.ok(expected.includes(brightest(list)), `brightest ring ${brightest(list)}, expected one of ${expected}`);
      for (const ring of list) assert.ok(ring.alpha > 0 && ring.alpha <= 0.95, `opacity ${ring.alpha}`);
    });
  }
});

test("rings stay inside the body's square however far they are pushed", () => {
  const { geometry, rings: list } = drawnRings({ cut: 1, wid: 1, modAmt: 1, reso: 1, audio: { low: 1, mid: 1, high: 1 } });
  for (const ring of list) {
    assert.ok(ring.rx >= 0.5 && ring.rx <= geometry.fit, `x radius ${ring.rx}`);
    assert.ok(ring.ry >= 0.5 && ring.ry <= geometry.fit, `y radius ${ring.ry}`);
  }
});

test("the meters show -48 dB and below as empty and 0 dB as full", async (t) => {
  const cases = [
    { level: 0, height: 0 }, { level: -1, height: 0 }, { level: Number.NaN, height: 0 }, { level: undefined, height: 0 },
    { level: 10 ** (-60 / 20), height: 0 }, { level: 10 ** (-48 / 20), height: 0 }, { level: 10 ** (-24 / 20), height: 0.5 },
    { level: 1, height: 1 }, { level: 4, height: 1 },
  ];
  for (const { level, height } of cases)
    await t.test(`level ${level}`, () => close(meterHeight(level), height, `level ${level}`));
  await t.test("the peak marker falls by 4 % a frame and never below the bar", () => {
    close(meterPeak(0.5, 0.2), 0.48, "falling");
    close(meterPeak(0.5, 0.49), 0.49, "caught by the bar");
    close(meterPeak(0.5, 0.9), 0.9, "pushed up");
  });
});

const role = (name) => roles.indexOf(name) + 1;

// The rows and columns a role fills in a sprite's grid.
function extent(cells, name) {
  const rows = new Set();
  const columns = new Set();
  cells.forEach((cell, i) => {
    if (cell !== role(name)) return;
    rows.add(Math.floor(i / spriteWidth));
    columns.add(i % spriteWidth);
  });
  return { rows: rows.size, first: Math.min(...columns) };
}

test("the mascot's sprite shows its features: body height, body width and proboscis length", async (t) => {
  const cases = [
    { features: { size: 0 }, bodyRows: 3 }, { features: { size: 1 }, bodyRows: 5 }, { features: { size: 2 }, bodyRows: 7 },
    { features: { width: 0 }, firstBodyColumn: 8 }, { features: { width: 1 }, firstBodyColumn: 7 }, { features: { width: 2 }, firstBodyColumn: 5 },
    { features: { sting: 0 }, proboscis: 2 }, { features: { sting: 1 }, proboscis: 5 }, { features: { sting: 2 }, proboscis: 9 },
  ];
  for (const { features, bodyRows, firstBodyColumn, proboscis } of cases) {
    await t.test(JSON.stringify(features), () => {
      const cells = spriteCells("front", { ...features, width: features.width ?? 2 });
      const body = extent(cells, "body");
      if (bodyRows) assert.equal(body.rows, bodyRows);
      if (firstBodyColumn !== undefined) {
        const narrow = spriteCells("front", features);
        // The body's widest rows start at that column; only its rounded top and bottom rows are narrower.
        assert.equal(Math.min(extent(narrow, "body").first, extent(narrow, "highlight").first), firstBodyColumn);
      }
      if (proboscis) assert.equal(extent(cells, "proboscis").rows + extent(cells, "glint").rows, proboscis);
    });
  }
  const open = spriteCells("front", {});
  const closed = spriteCells("front", { blink: true });
  assert.ok(open.includes(role("eyeWhite")) && !closed.includes(role("eyeWhite")), "a blink closes the eyes");
});

test("the mascot's mood follows the sound and the parameters", async (t) => {
  const cases = [
    { values: { activity: 0.9, amt: 0.6, fb: 0, reso: 0 }, mood: "panic" },
    { values: { activity: 0.9, amt: 0.5, fb: 0, reso: 0 }, mood: "party" },
    { values: { activity: 0.2, amt: 0.6, fb: 0.7, reso: 0 }, mood: "anger" },
    { values: { activity: 0.2, amt: 0.6, fb: 0, reso: 0.7 }, mood: "anger" },
    { values: { activity: 0.2, amt: 0.6, fb: 0.6, reso: 0.6 }, mood: "calm" },
    { values: { activity: 0.6, amt: 0, fb: 0, reso: 0 }, mood: "party" },
    { values: { activity: 0.5, amt: 0, fb: 0, reso: 0 }, mood: "calm" },
  ];
  for (const { values, mood: expected } of cases)
    await t.test(`${JSON.stringify(values)} → ${expected}`, () => assert.equal(mood(values), expected));
  assert.deepEqual(featuresFrom({}, {}), { size: 1, width: 0, sting: 0, arms: 0, wing: 0, eyes: "normal", blink: false }, "defaults");
  assert.equal(featuresFrom({ amt: 0 }, { greeting: true }).arms, 2, "a greeting raises the arms");
});

test("raising the feedback past 80 % explodes the mascot once, not again within 1.2 s", () => {
  // [previous, next, time in ms] steps of the effective feedback, and whether each explodes.
  const steps = [[0.5, 0.85, 1000, true], [0.85, 0.9, 1100, false], [0.9, 0.7, 1300, false], [0.7, 0.82, 1900, false], [0.82, 0.5, 2100, false], [0.5, 0.81, 2300, true]];
  let lastExplosion = -Infinity;
  for (const [previous, next, now, expected] of steps) {
    const explodes = explodesOnFeedback(previous, next, now, lastExplosion);
    assert.equal(explodes, expected, `${previous} → ${next} at ${now} ms`);
    if (explodes) lastExplosion = now;
  }
});
