// The modulation model and the routing rules called directly: the rings as their setters receive
// them, the ring model, effectiveNorm, the slots' fill rules, petal locks, flower placement and the
// band fader's zones.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  allowedSources, amountText, effectiveNorm, ringKnobs, ringPosition, routingTargets, sourceTargets, updateRings,
} from "../../WebUI/src/modulation.js";
import {
  bandZone, flowerLayout, hiddenActiveCount, initialSlots, lockedPetals, petalAngles, petalCentreAt, petalsCollide, refillSlots, spokenTargetKey,
} from "../../WebUI/src/routinglogic.js";
import en from "../../WebUI/src/texts/en.js";
import de from "../../WebUI/src/texts/de.js";
import fr from "../../WebUI/src/texts/fr.js";
import es from "../../WebUI/src/texts/es.js";
import { handleCentre } from "../../WebUI/src/dragmath.js";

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

// What the cutoff knob's ring setter receives for a patch; every ring knob gets exactly one call.
function cutoffRings(read) {
  const received = new Map();
  updateRings(read, (id) => ({ rings: [(rings) => received.set(id, [...(received.get(id) ?? []), rings])] }));
  assert.deepEqual([...received.keys()].sort(), [...ringKnobs].sort());
  assert.ok([...received.values()].every((calls) => calls.length === 1));
  return received.get("cutoff")[0];
}

test("the rings' ranges by source, wave, enable and polarity, as the ring setters receive them", () => {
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
    close(cutoffRings(read)[ring === "mod" ? "modulation" : "macro"], expected, what);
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

test("slots: active targets first, refilled into empty or inactive slots, never over a chosen one", () => {
  const targets = sourceTargets("lfo");
  const depths = (table) => (suffix) => table[suffix] ?? 0;
  assert.deepEqual(initialSlots(targets, depths({ Width: 0.2, Reso: -0.1 })), ["Reso", "Width", "Cutoff", "FbAmount"]);
  assert.deepEqual(initialSlots(targets, depths({ Cutoff: 0.0004 })), ["Cutoff", "Reso", "FbAmount", "Tilt"], "within 0.0005 of zero is inactive");
  const five = depths({ Cutoff: 0.1, Reso: 0.1, FbAmount: 0.1, Tilt: 0.1, Amount: 0.1 });
  const shown = initialSlots(targets, five);
  assert.deepEqual([shown, hiddenActiveCount(shown, targets, five)], [["Cutoff", "Reso", "FbAmount", "Tilt"], 1]);
  const cases = [
    ["an active target takes the first empty slot", ["Cutoff", null, "Reso", null], { Width: 0.3 }, undefined, ["Cutoff", "Width", "Reso", null]],
    ["else the first slot showing an inactive target", ["Cutoff", "Reso", "Tilt", "Mix"], { Cutoff: 0.1, Tilt: 0.1, Width: 0.3 }, undefined, ["Cutoff", "Width", "Tilt", "Mix"]],
    ["a slot the user chose keeps its target", ["Depth", "Reso", "FbAmount", "Tilt"], { Reso: 0.1, Width: 0.3 }, new Set([0]), ["Depth", "Reso", "Width", "Tilt"]],
    ["with every slot active the target stays hidden", ["Cutoff", "Reso", "FbAmount", "Tilt"], { Cutoff: 1, Reso: 1, FbAmount: 1, Tilt: 1, Width: 1 }, undefined, ["Cutoff", "Reso", "FbAmount", "Tilt"]],
  ];
  for (const [what, slots, table, chosen, expected] of cases) assert.deepEqual(refillSlots(slots, targets, depths(table), chosen), expected, what);
});

test("petal locks: a macro without a route is locked while another routes; existing routes never are", () => {
  const petals = (m1, m2, m3) => [
    { macro: false, normalised: 0.7 }, { macro: false, normalised: 0.5 }, { macro: false, normalised: 0.5 },
    { macro: true, normalised: m1 }, { macro: true, normalised: m2 }, { macro: true, normalised: m3 },
  ];
  const cases = [
    ["all macros at zero: all free", petals(0.5, 0.5, 0.5), [false, false, false, false, false, false]],
    ["M1 routes: M2 and M3 locked", petals(0.8, 0.5, 0.5), [false, false, false, false, true, true]],
    ["M1 and M2 both route (as some presets do): both editable", petals(0.8, 0.3, 0.5), [false, false, false, false, false, true]],
    ["within 0.001 of the centre counts as zero", petals(0.5009, 0.5, 0.5), [false, false, false, false, false, false]],
  ];
  for (const [what, list, expected] of cases) assert.deepEqual(lockedPetals(list), expected, what);
});

test("flower placement: evenly from the top when everything fits, else over the longest fitting arc", () => {
  const area = { width: 640, height: 600 };
  const fitsArea = ({ x, y }) => x >= 28 && x <= 612 && y >= 28 && y <= 557;
  assert.deepEqual(petalAngles(6, { ...area, x: 320, y: 300 }), [0, 60, 120, 180, 240, 300]);
  // The direction the arc opens to: its middle angle (0 up, 90 right, 180 down, 270 left).
  const cases = [
    ["right edge opens to the left", { x: 600, y: 300 }, 270],
    ["left edge opens to the right", { x: 30, y: 300 }, 90],
    ["bottom edge opens upwards", { x: 320, y: 580 }, 0],
    ["top right corner opens down and left", { x: 600, y: 40 }, 225],
  ];
  for (const [what, hub, direction] of cases) {
    const angles = petalAngles(5, { ...area, ...hub });
    const centres = angles.map((angle) => petalCentreAt(hub.x, hub.y, angle));
    assert.ok(centres.every(fitsArea), `${what}: every petal inside (${angles})`);
    assert.ok(angles.every((angle, i) => i === 0 || angle > angles[i - 1]), `${what}: in order along the arc`);
    const middle = (((angles[0] + angles[4]) / 2) % 360 + 360) % 360;
    const off = Math.abs(((middle - direction + 540) % 360) - 180);
    assert.ok(off < 20, `${what}: opens towards ${middle}`);
  }
  const single = petalAngles(1, { ...area, x: 600, y: 300 });
  assert.equal(single.length, 1);
  assert.ok(Math.abs(petalCentreAt(600, 300, single[0]).y - 300) < 3, "a single petal sits in the middle of the arc");
});

test("flowers in corners and at edges: no petal touches another or another's label, all inside", () => {
  const area = { width: 640, height: 685 };
  const labels = ["LFO1", "LFO2", "ENV", "M1", "M2", "M3"];
  const hubs = [[320, 340], [600, 640], [575, 620], [40, 40], [600, 40], [40, 645], [330, 650], [620, 340], [90, 560]];
  for (const [x, y] of hubs) {
    for (const count of [3, 5, 6]) {
      const names = labels.slice(0, count);
      const { angles, rings } = flowerLayout(names, { ...area, x, y });
      const centres = angles.map((angle, i) => petalCentreAt(x, y, angle, rings[i]));
      assert.equal(petalsCollide(centres, names), false, `${count} petals at (${x}, ${y}): ${angles} on ${rings}`);
      assert.ok(centres.every((c) => c.x >= 28 && c.x <= 612 && c.y >= 28 && c.y <= 685 - 43), `${count} petals at (${x}, ${y}) inside`);
    }
  }
  // Away from the edges the flower keeps its small round shape.
  assert.deepEqual(flowerLayout(labels, { ...area, x: 320, y: 340 }).rings, Array(6).fill(84));
});

test("band fader zones: the nearest of the handles and the middle; the middle wins ties, then the low handle", () => {
  const wellHeight = 84;
  const [a, b] = [0.2, 0.8];
  const low = handleCentre(a, wellHeight);
  const high = handleCentre(b, wellHeight);
  const middle = (low + high) / 2;
  const cases = [[low, "BpLo"], [high, "BpHi"], [middle, "BpLink"], [low - 10, "BpLo"], [high + 10, "BpHi"],
    [(low + middle) / 2, "BpLink"], [(middle + high) / 2, "BpLink"]];
  for (const [y, expected] of cases) assert.equal(bandZone({ a, b, y, wellHeight }), expected, `y = ${y}`);
  assert.equal(bandZone({ a: 0.5, b: 0.5, y: handleCentre(0.5, wellHeight), wellHeight }), "BpLink", "all three equal: the middle");
});

// A reader names a slot, its amount and a petal by the target's spoken name: a missing one would be
// read out as its key, an English one in another language as a foreign word.
test("every target a slot or a flower offers has a spoken name in every language, each its own", () => {
  // The envelope's own settings, which only the map's flowers reach.
  const targets = [...routingTargets, "EnvThresh", "EnvAttack", "EnvDecay"];
  for (const suffix of targets) {
    const key = spokenTargetKey(suffix);
    for (const [language, texts] of Object.entries({ en, de, fr, es })) {
      assert.equal(typeof texts[key], "string", `${language} ${key}`);
      assert.notEqual(texts[key].trim(), "", `${language} ${key}`);
      if (language !== "en") assert.notEqual(texts[key], en[key], `${language} ${key} is English`);
    }
  }
});
