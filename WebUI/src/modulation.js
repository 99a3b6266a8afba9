// The modulation matrix as the page sees it: the routing targets and sources, which source may reach
// which control, and the ranges the rings show. Pure: every function reads the parameters through a
// reader ({plain(id), normalised(id), on(id), index(id)}) passed in, or the one the page installed,
// so tests call it with plain tables.

/** Routing targets in list order: the depth parameter's suffix and the text key of its slot label. */
export const routingTargets = [
  "Cutoff", "Reso", "FbAmount", "Tilt", "Depth", "OttMix", "NdLevel", "NdRelease", "Drive", "Width", "BpLo",
  "BpHi", "BpLink", "SrHz", "GrFb", "GrMix", "GrSpray", "Lfo1Rate", "Lfo1Depth", "Lfo2Rate", "Lfo2Depth", "Vol",
  "Mix", "Amount",
];

export const targetLabelKey = (suffix) => `mod.target.${suffix}`;

/** The chooser's three columns, each a list of headed groups. */
export const chooserColumns = [
  [{ head: "mod.group.noise", targets: ["Amount", "Width", "BpLo", "BpHi", "BpLink", "SrHz"] }],
  [{ head: "mod.group.fx", targets: ["FbAmount", "Tilt", "NdLevel", "NdRelease", "GrFb", "GrMix", "GrSpray"] }],
  [
    { head: "mod.group.filter", targets: ["Cutoff", "Reso", "Drive"] },
    { head: "mod.group.finish", targets: ["Depth", "OttMix"] },
    { head: "mod.group.lfo", targets: ["Lfo1Rate", "Lfo1Depth", "Lfo2Rate", "Lfo2Depth"] },
    { head: "mod.group.output", targets: ["Mix", "Vol"] },
  ],
];

/** Sources with routing slots; an LFO cannot move its own rate or depth. */
export const slotSources = {
  lfo: { prefix: "lfoTo", enable: "lfoEnable", depth: "lfoDepth", wave: "lfoWave", hub: "LFO 1", excluded: ["Lfo1Rate", "Lfo1Depth"] },
  lfo2: { prefix: "lfo2To", enable: "lfo2Enable", depth: "lfo2Depth", wave: "lfo2Wave", hub: "LFO 2", excluded: ["Lfo2Rate", "Lfo2Depth"] },
  env: { prefix: "envTo", enable: "envEnable", hub: "ENV", excluded: [] },
};

export const sourceTargets = (source) => routingTargets.filter((suffix) => !slotSources[source].excluded.includes(suffix));

/** The map's sources in petal order. Macros have no enable. */
export const mapSources = [
  { label: "LFO1", prefix: "lfoTo", enable: "lfoEnable" },
  { label: "LFO2", prefix: "lfo2To", enable: "lfo2Enable" },
  { label: "ENV", prefix: "envTo", enable: "envEnable" },
  { label: "M1", prefix: "macro1To", macro: "macro1" },
  { label: "M2", prefix: "macro2To", macro: "macro2" },
  { label: "M3", prefix: "macro3To", macro: "macro3" },
];

export const macroIds = ["macro1", "macro2", "macro3"];

/** The sources a target's flower offers: the envelope's own settings take only the macros. */
export function allowedSources(suffix) {
  if (["EnvThresh", "EnvAttack", "EnvDecay"].includes(suffix)) return mapSources.filter((source) => source.macro);
  if (suffix === "Lfo1Rate" || suffix === "Lfo1Depth") return mapSources.filter((source) => source.label !== "LFO1");
  if (suffix === "Lfo2Rate" || suffix === "Lfo2Depth") return mapSources.filter((source) => source.label !== "LFO2");
  return mapSources;
}

// ---------------------------------------------------------------- depths

const activeThreshold = 0.0005;
export const isActiveDepth = (plain) => Math.abs(plain) > activeThreshold;
/** The amount text of a plain depth (-1 to 1): "+25", "-7", "0". */
export const amountText = (plain) => {
  const percent = Math.round(100 * plain);
  return percent > 0 ? `+${percent}` : String(percent === 0 ? 0 : percent);
};

// ---------------------------------------------------------------- ring model

const octaves = (count) => (b, o) => b * 2 ** (count * o);
const additive = (scale) => (b, o) => b + scale * o;
const gain = (b, o) => b + 20 * Math.log10(Math.min(2, Math.max(0.001, 1 + o)));
const unit = { start: 0, end: 1, skew: 1 };

/** Per parameter: the target suffix, how an offset moves the plain base, and the displayed range. */
export const ringModel = {
  cutoff: { suffix: "Cutoff", map: octaves(9.966), range: { start: 20, end: 20000, skew: 0.25 } },
  ndRelease: { suffix: "NdRelease", map: octaves(2), range: { start: 5, end: 500, skew: 0.3 } },
  resonance: { suffix: "Reso", map: additive(9.9), range: { start: 0.1, end: 10, skew: 0.5 } },
  shTilt: { suffix: "Tilt", map: additive(1), range: { start: -1, end: 1, skew: 1 } },
  grFeedback: { suffix: "GrFb", map: additive(1), range: { start: 0, end: 0.95, skew: 1 } },
  fbAmount: { suffix: "FbAmount", map: additive(0.45), range: { start: 0, end: 0.45, skew: 1 } },
  amount: { suffix: "Amount", map: additive(1), range: unit },
  width: { suffix: "Width", map: additive(1), range: unit },
  ndLevel: { suffix: "NdLevel", map: additive(1), range: unit },
  grMix: { suffix: "GrMix", map: additive(1), range: unit },
  mix: { suffix: "Mix", map: additive(1), range: unit },
  otMix: { suffix: "OttMix", map: additive(1), range: unit },
  grSpray: { suffix: "GrSpray", map: additive(250), range: { start: 0, end: 250, skew: 1 } },
  volume: { suffix: "Vol", map: gain, range: { start: -36, end: 12, skew: 1 } },
};

/** The knobs that draw rings. */
export const ringKnobs = ["cutoff", "resonance", "amount", "width", "ndLevel", "ndRelease", "shTilt", "grFeedback", "grMix", "otMix"];

const finite = (value) => (Number.isFinite(value) ? value : 0);

/** The normalised position of the base moved by offset o, in the parameter's displayed range. */
export function ringPosition(parameterId, base, offset) {
  const { map, range } = ringModel[parameterId];
  const value = Math.min(range.end, Math.max(range.start, map(base, offset)));
  const position = ((value - range.start) / (range.end - range.start)) ** range.skew;
  return Number.isFinite(position) ? position : 0;
}

const narrowest = 0.0001;
const oneSidedWaveFrom = 6; // Duck A, Duck B, Gate A, Gate B only ever push one way

/** The offset range the LFOs and the envelope follower sweep for a target suffix: [low, high]. */
export function modulationRange(suffix, read) {
  let low = 0;
  let high = 0;
  for (const source of [slotSources.lfo, slotSources.lfo2]) {
    if (!read.on(source.enable)) continue;
    const d = finite(read.plain(source.prefix + suffix)) * finite(read.normalised(source.depth));
    if (read.index(source.wave) >= oneSidedWaveFrom) {
      low += Math.min(-d, 0);
      high += Math.max(-d, 0);
    } else {
      low -= Math.abs(d);
      high += Math.abs(d);
    }
  }
  if (read.on(slotSources.env.enable)) {
    const d = finite(read.plain(slotSources.env.prefix + suffix));
    low += Math.min(0, d);
    high += Math.max(0, d);
  }
  return [low, high];
}

const macroEffective = (read, id) => {
  const v = finite(read.normalised(id));
  return read.on(`${id}Pol`) ? 2 * v - 1 : v;
};

/** The macros' offset range and current offset for a target suffix. */
export function macroOffsets(suffix, read) {
  let low = 0;
  let high = 0;
  let current = 0;
  for (const id of macroIds) {
    const d = finite(read.plain(`${id}To${suffix}`));
    if (d === 0) continue;
    if (read.on(`${id}Pol`)) {
      low -= Math.abs(d);
      high += Math.abs(d);
    } else {
      low += Math.min(0, d);
      high += Math.max(0, d);
    }
    current += d * macroEffective(read, id);
  }
  return { low, high, current };
}

/** What a knob's modulation ring shows: {low, high} normalised, or null for no ring. */
export function modulationRing(parameterId, read) {
  const [low, high] = modulationRange(ringModel[parameterId].suffix, read);
  if (high - low < narrowest) return null;
  const base = finite(read.plain(parameterId));
  return { low: ringPosition(parameterId, base, low), high: ringPosition(parameterId, base, high) };
}

/** What a knob's macro ring shows: {low, high, current, base} normalised, or null for no ring. */
export function macroRing(parameterId, read) {
  const { low, high, current } = macroOffsets(ringModel[parameterId].suffix, read);
  if (high - low < narrowest) return null;
  const base = finite(read.plain(parameterId));
  return {
    low: ringPosition(parameterId, base, low),
    high: ringPosition(parameterId, base, high),
    current: ringPosition(parameterId, base, current),
    base: ringPosition(parameterId, base, 0),
  };
}

let installedReader = null;

/** The relays' reader that effectiveNorm uses when none is passed. */
export const installReader = (read) => { installedReader = read; };

/**
 * The normalised value of a parameter with the macros' current offset applied; outside the ring
 * model its own normalised value. 0 until the page has installed its reader.
 */
export function effectiveNorm(parameterId, read = installedReader) {
  if (!read) return 0;
  if (!Object.hasOwn(ringModel, parameterId)) return finite(read.normalised(parameterId));
  const { current } = macroOffsets(ringModel[parameterId].suffix, read);
  return ringPosition(parameterId, finite(read.plain(parameterId)), current);
}
