// The visualiser's pure logic, called directly: event fields, the pulse, the rings and the meters.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  audioAfterEvent, bodyGeometry, decayedPop, filterTypes, initialAudio, meterHeight, popAfterHit, popScale, rings,
} from "../../WebUI/src/vizmodel.js";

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
});
