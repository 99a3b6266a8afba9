// The modulation model called directly: the ranges the rings show for each kind of source, the
// macros' current offset, and effectiveNorm inside and outside the ring model.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  allowedSources, amountText, effectiveNorm, macroRing, modulationRing, ringPosition, sourceTargets,
} from "../../WebUI/src/modulation.js";

// A patch as plain values: `plain` by ID, normalised values where they differ, toggles and choices.
function reader({ plain = {}, normalised = {}, on = [], index = {} } = {}) {
  return {
    plain: (id) => plain[id] ?? 0,
    normalised: (id) => normalised[id] ?? 0,
    on: (id) => on.includes(id),
    index: (id) => index[id] ?? 0,
  };
}

const cutoffBase = 1000;
const cutoffAt = (offset) => ringPosition("cutoff", cutoffBase, offset);
const close = (actual, expected, what) => {
  if (expected === null) return assert.equal(actual, null, what);
  assert.notEqual(actual, null, what);
  for (const key of Object.keys(expected)) assert.ok(Math.abs(actual[key] - expected[key]) < 1e-9, `${what}: ${key} ${actual[key]} ≠ ${expected[key]}`);
};

test("the rings' ranges by source, wave, enable and polarity", () => {
  const lfoOnCutoff = (wave, extra = {}) => reader({
    plain: { cutoff: cutoffBase, lfoToCutoff: 0.5, ...extra.plain },
    normalised: { lfoDepth: 1, ...extra.normalised },
    on: ["lfoEnable", ...(extra.on ?? [])],
    index: { lfoWave: wave },
  });
  const cases = [
    ["a sine sweeps both sides", "mod", lfoOnCutoff(0), { low: cutoffAt(-0.5), high: cutoffAt(0.5) }],
    ["a gate wave with a positive depth sweeps only below", "mod", lfoOnCutoff(8), { low: cutoffAt(-0.5), high: cutoffAt(0) }],
    ["a duck wave with a negative depth sweeps only above", "mod",
      lfoOnCutoff(6, { plain: { lfoToCutoff: -0.25 } }), { low: cutoffAt(0), high: cutoffAt(0.25) }],
    ["the LFO's own depth scales its share", "mod",
      lfoOnCutoff(0, { normalised: { lfoDepth: 0.5 } }), { low: cutoffAt(-0.25), high: cutoffAt(0.25) }],
    ["a disabled LFO adds nothing", "mod", reader({ plain: { cutoff: cutoffBase, lfoToCutoff: 0.5 }, normalised: { lfoDepth: 1 } }), null],
    ["a disabled LFO leaves the others' shares", "mod",
      reader({ plain: { cutoff: cutoffBase, lfoToCutoff: 0.5, lfo2ToCutoff: 0.1 }, normalised: { lfoDepth: 1, lfo2Depth: 1 }, on: ["lfo2Enable"] }),
      { low: cutoffAt(-0.1), high: cutoffAt(0.1) }],
    ["the envelope is one-sided", "mod",
      reader({ plain: { cutoff: cutoffBase, envToCutoff: -0.3 }, on: ["envEnable"] }), { low: cutoffAt(-0.3), high: cutoffAt(0) }],
    ["shares add up", "mod",
      reader({ plain: { cutoff: cutoffBase, lfoToCutoff: 0.2, envToCutoff: 0.3 }, normalised: { lfoDepth: 1 }, on: ["lfoEnable", "envEnable"] }),
      { low: cutoffAt(-0.2), high: cutoffAt(0.5) }],
    ["a depth below the threshold shows no ring", "mod",
      reader({ plain: { cutoff: cutoffBase, envToCutoff: 0.00005 }, on: ["envEnable"] }), null],
    ["a unipolar macro is one-sided, its current offset d × v", "macro",
      reader({ plain: { cutoff: cutoffBase, macro1ToCutoff: 0.4 }, normalised: { macro1: 0.5 } }),
      { low: cutoffAt(0), high: cutoffAt(0.4), current: cutoffAt(0.2), base: cutoffAt(0) }],
    ["a bipolar macro is two-sided, its current offset d × (2v − 1)", "macro",
      reader({ plain: { cutoff: cutoffBase, macro1ToCutoff: 0.4 }, normalised: { macro1: 0.25 }, on: ["macro1Pol"] }),
      { low: cutoffAt(-0.4), high: cutoffAt(0.4), current: cutoffAt(-0.2), base: cutoffAt(0) }],
    ["a negative unipolar macro goes down, macros add up", "macro",
      reader({ plain: { cutoff: cutoffBase, macro1ToCutoff: -0.4, macro3ToCutoff: 0.1 }, normalised: { macro1: 1, macro3: 1 } }),
      { low: cutoffAt(-0.4), high: cutoffAt(0.1), current: cutoffAt(-0.3), base: cutoffAt(0) }],
    ["macros do not draw the modulation ring", "mod",
      reader({ plain: { cutoff: cutoffBase, macro1ToCutoff: 0.4 }, normalised: { macro1: 1 } }), null],
    ["the LFOs do not draw the macro ring", "macro", lfoOnCutoff(0), null],
  ];
  for (const [what, ring, read, expected] of cases)
    close((ring === "mod" ? modulationRing : macroRing)("cutoff", read), expected, what);
});

test("the ring model's mappings and clamps", () => {
  const cases = [
    ["cutoff: 9.966 octaves at offset 1, clamped to 20 kHz", "cutoff", 1000, 1, 1],
    ["cutoff: one octave up from 20 Hz", "cutoff", 20, 1 / 9.966, (20 / 19980) ** 0.25],
    ["resonance: additive 9.9, skew 0.5", "resonance", 0.1, 0.5, (4.95 / 9.9) ** 0.5],
    ["tilt: centred range", "shTilt", 0, -0.5, 0.25],
    ["feedback: 0.45 per offset", "fbAmount", 0, 0.5, 0.5],
    ["volume: gain factor 1 + o in dB", "volume", 0, 1, (20 * Math.log10(2) + 36) / 48],
    ["volume: silence clamps to the range's bottom", "volume", 0, -1, 0],
    ["spray: 250 ms per offset", "grSpray", 100, -1, 0],
  ];
  for (const [what, id, base, offset, expected] of cases)
    assert.ok(Math.abs(ringPosition(id, base, offset) - expected) < 1e-9, `${what}: ${ringPosition(id, base, offset)}`);
});

test("effectiveNorm applies the macros' current offset inside the model only", () => {
  const read = reader({
    plain: { resonance: 0.1, macro2ToReso: 0.5, filterDrive: 0.3, macro1ToDrive: 1 },
    normalised: { macro2: 1, macro1: 1, filterDrive: 0.3 },
  });
  assert.ok(Math.abs(effectiveNorm("resonance", read) - (4.95 / 9.9) ** 0.5) < 1e-9);
  assert.equal(effectiveNorm("filterDrive", read), 0.3, "outside the model: its own normalised value");
  assert.equal(effectiveNorm("cutoff", reader({ plain: { cutoff: Number.NaN } })), 0, "a missing value counts as the range's start");
});

test("sources, exclusions and amount texts", () => {
  assert.equal(sourceTargets("env").length, 24);
  for (const [source, own] of [["lfo", "Lfo1"], ["lfo2", "Lfo2"]]) {
    assert.equal(sourceTargets(source).length, 22);
    assert.ok(!sourceTargets(source).some((suffix) => suffix.startsWith(own)), `${source} leaves out its own rate and depth`);
  }
  const labels = (suffix) => allowedSources(suffix).map((source) => source.label).join(" ");
  assert.equal(labels("EnvAttack"), "M1 M2 M3");
  assert.equal(labels("Lfo1Rate"), "LFO2 ENV M1 M2 M3");
  assert.equal(labels("Lfo2Depth"), "LFO1 ENV M1 M2 M3");
  assert.equal(labels("Cutoff"), "LFO1 LFO2 ENV M1 M2 M3");
  assert.deepEqual([0.25, -0.07, 0, -0.001, 1].map(amountText), ["+25", "-7", "0", "0", "+100"]);
});
