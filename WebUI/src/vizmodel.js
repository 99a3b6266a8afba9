// The visualiser's numbers: what a "viz" event means to the page, the bullseye's geometry and
// lights, and the meters' heights. Pure: tests call it directly; bullseye.js and meters.js draw.

const unit = (x) => Math.min(1, Math.max(0, x));
const finite = (value) => typeof value === "number" && Number.isFinite(value);

export const initialAudio = Object.freeze({ low: 0, mid: 0, high: 0, inLvl: 0, outLvl: 0 });

/**
 * The audio values after an event: each field that is a finite number replaces the previous one
 * (bands limited to [0, 1], levels at least 0); missing or broken fields keep what was there.
 */
export function audioAfterEvent(previous, event) {
  const next = { ...previous };
  if (event === null || typeof event !== "object") return next;
  for (const band of ["low", "mid", "high"]) if (finite(event[band])) next[band] = unit(event[band]);
  for (const level of ["inLvl", "outLvl"]) if (finite(event[level])) next[level] = Math.max(0, event[level]);
  return next;
}

export const activity = (audio) => Math.max(audio.low, audio.mid, audio.high);

// A hit only ever raises the pulse; the frames let it fall.
export const popAfterHit = (pop, hit) => (finite(hit) && unit(hit) > pop ? unit(hit) : pop);

const popDecay = 0.86;
const popFloor = 0.002;
export const popSwell = 0.14;

export function decayedPop(pop) {
  const next = pop * popDecay;
  return next < popFloor ? 0 : next;
}

export const popScale = (pop) => 1 + popSwell * pop;

// The LFO display clocks run at a pace from their normalised rate, never stopping.
export const clockSpeed = (rate) => 0.05 + 0.9 * rate;

/** The noise amount the LFOs move: each LFO's wave value times its depth and its route to the amount. */
export function modulatedAmount(amount, lfos) {
  let sum = amount;
  for (const { toAmount, depth, wave } of lfos) sum += toAmount * depth * wave;
  return unit(sum);
}

export const filterTypes = Object.freeze({ lowCut: 0, bandpass: 1, highCut: 2 });

// How brightly the filter type lights latitude l (-1 top, 1 bottom).
export function filterWeight(type, l) {
  if (type === filterTypes.lowCut) return Math.min(1, 0.25 + Math.abs(l));
  if (type === filterTypes.highCut) return unit(0.75 - l);
  return Math.exp(-(l * l) / 0.12);
}

// Low band in the middle, mids half way out, highs at the poles.
export function bandLight(l, audio) {
  const a = Math.abs(l);
  return audio.low * Math.exp(-(l * l) / 0.18)
    + audio.mid * Math.exp(-((a - 0.5) ** 2) / 0.08)
    + audio.high * Math.exp(-((a - 1) ** 2) / 0.12);
}

export const ringCount = (reso) => 8 + Math.round(16 * reso);

/**
 * The body's shape for a canvas `size` display pixels wide, from the normalised cutoff, resonance,
 * width, modulated amount, the noise colour index, LFO 1's clock and the high band.
 */
export function bodyGeometry({ size, cut, reso, wid, modAmt, noise, clock1, high }) {
  const fit = 0.4 * size;
  const xStretch = 1 + 0.45 * wid;
  const baseR = (fit * (0.5 + 0.5 * cut)) / xStretch;
  return {
    size,
    fit,
    ySquish: 0.58 - 0.24 * wid,
    xStretch,
    baseR,
    count: ringCount(reso),
    twist: (0.2 + reso) * (0.5 + 0.5 * cut),
    rotation: 0.22 * clock1,
    noiseFrequency: 1.2 + 1.6 * noise,
    jitter: baseR * (0.07 * modAmt + 0.1 * high),
  };
}

/** The rings as ellipses around the centre: {y, rx, ry, rotation, alpha}, top to bottom. */
export function rings(geometry, { reso, type, clock1, audio }) {
  const { fit, baseR, xStretch, ySquish, count, twist, rotation, noiseFrequency, jitter } = geometry;
  const list = [];
  for (let k = 0; k < count; ++k) {
    const l = -1 + (2 * k) / (count - 1);
    const r = Math.sqrt(Math.max(0, 1 - l * l));
    const wobble = jitter * Math.sin(5 * l * noiseFrequency + clock1);
    const weight = filterWeight(type, l);
    list.push({
      y: l * baseR * ySquish,
      rx: Math.min(fit, Math.max(0.5, baseR * r * xStretch + wobble)),
      ry: Math.min(fit, Math.max(0.5, 0.32 * baseR * r + 0.3 * jitter * Math.cos(5 * l + 0.7 * clock1))),
      rotation: rotation + l * twist,
      alpha: Math.min(0.95, (0.1 + 0.45 * weight) * (0.55 + 0.45 * reso) + 0.55 * bandLight(l, audio)),
    });
  }
  return list;
}

// Grains: how much of the body sparkles, and how many main grains that asks for.
export const grainAmount = (modAmt, high, pop) => Math.min(1, Math.max(modAmt, 0.9 * high) + 0.9 * pop);
export const maxMainGrains = 72;
export const mainGrainTarget = (g) => Math.round(maxMainGrains * g);

// Bolts per second while the granular module sounds; the LFO's swing hastens them.
export const boltRate = (feedback, lfo) => (0.5 + 6 * feedback) * (0.5 + 0.9 * 0.5 * (1 + lfo));

/** The still picture's grains: dots on a golden-angle spiral. */
export function spiralGrains(g, baseR) {
  const n = mainGrainTarget(g);
  const dots = [];
  for (let i = 0; i < n; ++i) {
    const angle = 2.39963 * i;
    const radius = baseR * (0.2 + (0.8 * (i + 1)) / n);
    const brightness = 0.55 + (0.8 * (i % 7)) / 7;
    dots.push({ angle, radius, alpha: (0.12 + 0.4 * g) * brightness });
  }
  return dots;
}

// Meters: -48 dB and below empty, 0 dB full; the peak marker falls by 4 % a frame.
const meterFloorDb = -48;

export function meterHeight(level) {
  if (!finite(level) || level <= 0) return 0;
  return unit((20 * Math.log10(level) - meterFloorDb) / -meterFloorDb);
}

export const meterPeak = (previousPeak, height) => Math.max(previousPeak * 0.96, height);

/**
 * The pace of what follows the sound. Each frame costs the software-rendered web view a few
 * milliseconds whatever it shows, so the displays that follow the sound draw 20 frames a second
 * (the plug-in sends the sound's values as often), and 10 while only the grains' sparkle moves.
 */
export const frameMs = 1000 / 20;
export const ambientFrameMs = 1000 / 10;

/**
 * How long a frame may wait while only the slow drift moves the picture (no grains, bolts, pulse
 * or sound): long enough for the rings' rims to move about half a pixel, between a frame and 0.5 s.
 */
export function quietFrameMs(geometry, clockSpeed1) {
  const pixelsPerSecond = (0.22 * geometry.fit + 2 * geometry.jitter) * clockSpeed1;
  if (!(pixelsPerSecond > 0)) return 500;
  return Math.min(500, Math.max(frameMs, 500 / pixelsPerSecond));
}
