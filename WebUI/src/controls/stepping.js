// Wheel notches and keys on a focused or pointed-at control. A continuous control moves by a
// hundredth of its range per notch or arrow key (a thousandth with Shift, a tenth per Page key);
// a choice moves one entry. A burst of notches or a run of keys is one host gesture, so automation
// records one touch: it begins with the first and ends `burstEndMs` after the last.
//
//   bindStepping(host, {
//     normalised: parameter.normalised, set: parameter.set, range: parameter.range,
//     begin: parameter.begin, end: parameter.end, reset: () => resetValueOf(parameter),
//   });
//   bindStepping(cell, { index, count, select });   // a choice: index(), count(), select(i)
import { clampUnit, normalisedOf } from "../dragmath.js";

export const notchStep = 0.01;
export const fineStep = 0.001;
export const pageStep = 0.1;
export const burstEndMs = 300;

// A notch is 120 in the wheel's own count (wheelDelta, which Chromium and WebKitGTK both give);
// the pixels a notch scrolls differ by engine and by window size (WebKitGTK scrolls about the
// window's height to the power 2/3), so pixels are only the fallback: 100 per notch, a line a
// third of one, as browsers scroll three lines per notch.
const wheelDeltaPerNotch = 120;
const pixelsPerNotch = 100;
const linesPerNotch = 3;

// The larger of the two axes: Shift turns a vertical wheel into a horizontal one in some engines.
const dominant = (y = 0, x = 0) => (Math.abs(y) >= Math.abs(x) ? y : x);

/** Notches in a wheel event, positive away from the user (more), fractional for trackpads. */
export function wheelNotches({ deltaX = 0, deltaY = 0, deltaMode = 0, wheelDeltaX = 0, wheelDeltaY = 0 }) {
  const counted = dominant(wheelDeltaY, wheelDeltaX);
  if (Number.isFinite(counted) && counted !== 0) return counted / wheelDeltaPerNotch;
  const delta = dominant(deltaY, deltaX);
  if (deltaMode === 1) return -delta / linesPerNotch;
  if (deltaMode === 2) return -delta;
  return -delta / pixelsPerNotch;
}

/**
 * What a key does to a continuous control: { by } (a signed step of the range), { to } (an end) or
 * { reset: true }; null for keys it leaves alone (Tab, letters, shortcuts with Ctrl, Alt or Cmd).
 */
export function sliderKey({ key, shiftKey = false, ctrlKey = false, metaKey = false, altKey = false }) {
  if (ctrlKey || metaKey || altKey) return null;
  const step = shiftKey ? fineStep : notchStep;
  switch (key) {
    case "ArrowUp": case "ArrowRight": return { by: step };
    case "ArrowDown": case "ArrowLeft": return { by: -step };
    case "PageUp": return { by: pageStep };
    case "PageDown": return { by: -pageStep };
    case "Home": return { to: 0 };
    case "End": return { to: 1 };
    case "Delete": case "Backspace": return { reset: true };
    default: return null;
  }
}

/**
 * The normalised value `by` away from n. A parameter with an interval snaps to it, so a step
 * smaller than the interval still moves one interval instead of snapping back where it was.
 */
export function steppedValue(n, by, { start = 0, end = 1, skew = 1, interval = 0 } = {}) {
  const next = clampUnit(n + by);
  if (!(interval > 0) || !(end > start) || by === 0) return next;
  const plainOf = (value) => start + (end - start) * value ** (1 / skew);
  const snap = (plain) => Math.min(end, Math.max(start, start + Math.round((plain - start) / interval) * interval));
  const from = snap(plainOf(n));
  let to = snap(plainOf(next));
  if (to === from) to = Math.min(end, Math.max(start, from + Math.sign(by) * interval));
  return normalisedOf(to, { start, end, skew });
}

/** A run of changes as one gesture: touch() before each change, finish() to end it at once. */
export function gestureBurst({ begin, end }, endAfterMs = burstEndMs) {
  let timer = null;
  const finish = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    end?.();
  };
  return {
    touch() {
      if (timer === null) begin?.();
      else clearTimeout(timer);
      timer = setTimeout(finish, endAfterMs);
    },
    finish,
    get running() { return timer !== null; },
  };
}

// Every burst on the page, so that a drag or a lost focus ends a running one first.
const bursts = new Set();
export const finishBursts = () => { for (const burst of bursts) burst.finish(); };

const isChoice = (target) => typeof target.select === "function";

// One step of a choice wraps neither way: the list's ends stay its ends.
function stepChoice(target, direction) {
  const count = target.count();
  if (count < 1 || direction === 0) return;
  const next = Math.min(count - 1, Math.max(0, Math.max(0, target.index()) + direction));
  if (next !== target.index()) target.select(next);
}

/**
 * Makes `element` take wheel notches while the pointer is on it and keys while it has the focus.
 * The target is continuous ({ normalised, set, range, begin, end, reset }) or a choice ({ index,
 * count, select }), or a function giving the one that applies now (a rate knob is either);
 * wheelTarget(event) may pick one by the pointer's place. enabled() may refuse both (a list that
 * is open).
 */
export function bindStepping(element, target, { enabled = () => true, keys = true, wheelTarget = null } = {}) {
  const current = typeof target === "function" ? target : () => target;
  // The gesture ends on the parameter it began on, whatever the control edits by then.
  let touched = null;
  const burst = gestureBurst({ begin: () => touched?.begin?.(), end: () => touched?.end?.() });
  bursts.add(burst);
  let pending = 0;

  // Within a burst each step goes on from the value the last one wrote: the plug-in's echoes of
  // earlier steps arrive late and would otherwise pull the value back.
  let written = null;
  const applyContinuous = (continuous, action) => {
    // Targets made afresh per event are the same parameter when they write through the same setter.
    if (burst.running && touched.set !== continuous.set) burst.finish();
    const from = burst.running ? written : continuous.normalised();
    let to;
    if (action.reset) to = continuous.reset ? continuous.reset() : from;
    else if ("to" in action) to = action.to;
    else to = steppedValue(from, action.by, continuous.range?.());
    if (to === from) return;
    if (!burst.running) touched = continuous;
    burst.touch();
    continuous.set(to);
    written = continuous.normalised();
  };

  element.addEventListener("wheel", (event) => {
    // Ctrl or Cmd with the wheel belongs to the page-wide zoom guard; an inner control may have
    // taken the notch already.
    if (event.ctrlKey || event.metaKey || event.defaultPrevented) return;
    event.preventDefault();
    if (!enabled()) return;
    const notches = wheelNotches(event);
    const chosen = wheelTarget ? wheelTarget(event) : current();
    if (!isChoice(chosen)) {
      applyContinuous(chosen, { by: notches * (event.shiftKey ? fineStep : notchStep) });
      return;
    }
    // Trackpads deliver fractions of a notch: a choice moves once a whole one has gathered.
    pending += notches;
    const whole = Math.trunc(pending);
    if (whole === 0) return;
    pending -= whole;
    stepChoice(chosen, Math.sign(whole));
  }, { passive: false });

  if (!keys) return;
  element.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || !enabled()) return;
    const action = sliderKey(event);
    if (!action) return;
    const chosen = current();
    if (isChoice(chosen) && action.reset) return;
    event.preventDefault();
    if (!isChoice(chosen)) applyContinuous(chosen, action);
    else if ("to" in action) chosen.select(action.to === 0 ? 0 : chosen.count() - 1);
    else stepChoice(chosen, Math.sign(action.by));
  });
  element.addEventListener("focusout", () => burst.finish());
}
