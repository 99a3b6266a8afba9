// The numbers behind dragging and resetting: spans, the value a drag reaches, the window-pixel
// factor under CSS zoom, the reset table and the band fader's rules. Pure: tests call it directly.

export const knobSpan = 200;
export const syncSpan = 240;
export const fineSpan = 700;
export const faderHandle = 12;

export const clampUnit = (value) => Math.min(1, Math.max(0, value));

/**
 * Pixels of pointer travel (window pixels) for the whole range: Shift is fine adjustment whatever
 * the control; a rate knob in sync mode steps through its divisions more slowly; controls whose
 * travel is their own size (slider track, fader well) pass it.
 */
export function dragSpan({ shift = false, sync = false, travel = 0 } = {}) {
  if (shift) return fineSpan;
  if (sync) return syncSpan;
  return travel > 0 ? travel : knobSpan;
}

export const dragValue = (startValue, travel, span) => clampUnit(startValue + travel / span);

/**
 * The factor from an element's layout size (offsetWidth and friends) or its bounding rectangle to
 * window pixels, given the zoom the page applied to its stage. Engines disagree on whether
 * rectangles under CSS zoom are already zoomed, so the rectangle's own scale is measured against
 * the layout size instead of assumed.
 */
export function windowFactors({ zoom, rectWidth, layoutWidth }) {
  const rectScale = layoutWidth > 0 && rectWidth > 0 ? rectWidth / layoutWidth : 1;
  return { layout: zoom, rect: zoom / rectScale };
}

// Reset values in plain units (double-click on a knob, value box, slider or band fader).
export const resetValues = {
  resonance: 0.1, filterDrive: 0, amount: 0, lfoRateHz: 1, lfoDepth: 1, lfo2RateHz: 1, lfo2Depth: 1,
  envThresh: -24, envAttack: 5, envHold: 0, envDecay: 150, width: 0, mix: 1, volume: 0, fbAmount: 0,
  otMix: 0, otDepth: 0.5, shTilt: 0, shHz: 1000, ndLevel: 0, ndRelease: 150, noiseLoHz: 20,
  noiseHiHz: 20000, noiseSrHz: 192000, noiseDensity: 0.4,
};

const bandpassCutoff = 1000;

export function normalisedOf(value, { start, end, skew = 1 }) {
  if (!(end > start)) return 0;
  return clampUnit(Math.max(0, (value - start) / (end - start)) ** skew);
}

/** The normalised value a double-click sets; the cutoff's depends on the filter type's text. */
export function resetNormalised(parameterId, range, filterType = "") {
  if (parameterId === "cutoff") {
    if (filterType === "Low Cut") return 0;
    if (filterType === "High Cut") return 1;
    return normalisedOf(bandpassCutoff, range);
  }
  if (Object.hasOwn(resetValues, parameterId)) return normalisedOf(resetValues[parameterId], range);
  return range.start < 0 ? 0.5 : 0;
}

// ---------------------------------------------------------------- vertical faders

/** The handle centre's height above the well's bottom: it never leaves the well. */
export const handleCentre = (n, wellHeight) => n * (wellHeight - faderHandle) + faderHandle / 2;

export const bandGap = 0.25;
const handleReach = faderHandle / 2 + 6;
const bandGrabClearance = 10;

/** The pair the band fader shows and drags: the stored pair, widened where it violates the gap. */
export function effectivePair(low, high) {
  const a = Math.min(low, 1 - bandGap);
  return { a, b: Math.max(high, a + bandGap) };
}

export const violatesGap = (low, high) => high < low + bandGap;

/**
 * What a pointer-down at `y` window pixels above the well's bottom drags: "low", "high" or "band".
 * wellHeight is in window pixels too.
 */
export function bandTarget({ a, b, y, wellHeight }) {
  const distanceLow = Math.abs(y - handleCentre(a, wellHeight));
  const distanceHigh = Math.abs(y - handleCentre(b, wellHeight));
  const onLow = distanceLow <= handleReach;
  const onHigh = distanceHigh <= handleReach;
  if (onLow !== onHigh) return onLow ? "low" : "high";

  const position = (y - faderHandle / 2) / (wellHeight - faderHandle);
  const pinned = a <= 0.0005 && b >= 0.9995;
  if (!onLow && !pinned && position > a && position < b
      && distanceLow > bandGrabClearance && distanceHigh > bandGrabClearance)
    return "band";
  const nearLow = Math.abs(position - a);
  const nearHigh = Math.abs(position - b);
  if (nearLow !== nearHigh) return nearLow < nearHigh ? "low" : "high";
  return position > a && position > b ? "high" : "low";
}

/** The pair after moving `target` by d (normalised, upward positive) from the effective pair a, b. */
export function moveBand(target, a, b, d) {
  if (target === "band") {
    const shift = Math.min(1 - b, Math.max(-a, d));
    return { low: a + shift, high: b + shift };
  }
  if (target === "low") return { low: Math.min(b - bandGap, Math.max(0, a + d)), high: b };
  return { low: a, high: Math.min(1, Math.max(a + bandGap, b + d)) };
}
