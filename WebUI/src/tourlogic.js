// The tour's steps and its placement maths, in design pixels of the plug-in area.

// Each step spotlights the first element matching `selector`, in `mode` and, on the bottom plate, on
// `tab` (fx, lfo or env); `side` is where its popover would rather sit, `move` the mascot's antic.
export const tourSteps = [
  { selector: ".header", mode: "easy", side: "bottom", move: "wave" },
  { selector: ".title", mode: "easy", side: "bottom" },
  { selector: ".vizcanvas", mode: "easy", side: "left", move: "party" },
  { selector: ".easy-macros2", mode: "easy", side: "top" },
  { selector: ".easy-virevid", mode: "easy", side: "left" },
  { selector: "#modeToggle", mode: "easy", side: "bottom" },
  { selector: ".col-left", mode: "pro", side: "right" },
  { selector: ".col-right .field-row", mode: "pro", side: "left" },
  { selector: ".col-right", mode: "pro", side: "left" },
  { selector: ".viz-wrap", mode: "pro", side: "left" },
  { selector: ".row-bottom", mode: "pro", tab: "fx", side: "top", move: "boom" },
  { selector: ".row-bottom", mode: "pro", tab: "lfo", side: "top", move: "party" },
  { selector: ".row-bottom", mode: "pro", tab: "env", side: "top" },
  { selector: "#mapBtn", mode: "pro", side: "bottom" },
  { selector: ".presetbar", mode: "pro", side: "bottom", move: "wave" },
];

const spotlightGrowth = 6;
const margin = 8;
const gap = 12;
export const mascotSize = 48;

const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

/** The spotlight: the element's rectangle {left, top, width, height} grown by 6 px on every side. */
export function spotlight(rect) {
  return {
    left: rect.left - spotlightGrowth, top: rect.top - spotlightGrowth,
    right: rect.left + rect.width + spotlightGrowth, bottom: rect.top + rect.height + spotlightGrowth,
  };
}

/**
 * The popover's side and top-left corner beside spotlight `h` in an area W x H for a popover pw x ph:
 * the preferred side, then right, left, bottom, top, the first that fits (bottom when none does).
 */
export function popoverPlacement(h, preferred, { W, H, pw, ph }) {
  const fits = {
    right: h.right + gap + pw <= W - margin,
    left: h.left - gap - pw >= margin,
    bottom: h.bottom + gap + ph <= H - margin,
    top: h.top - gap - ph >= margin,
  };
  const side = [preferred, "right", "left", "bottom", "top"].find((candidate) => fits[candidate]) ?? "bottom";
  const middleX = (h.left + h.right) / 2 - pw / 2;
  const middleY = (h.top + h.bottom) / 2 - ph / 2;
  const corner = {
    right: [h.right + gap, middleY],
    left: [h.left - gap - pw, middleY],
    bottom: [middleX, h.bottom + gap],
    top: [middleX, h.top - gap - ph],
  }[side];
  return {
    side,
    x: clamp(corner[0], margin, W - pw - margin),
    y: clamp(corner[1], margin, H - ph - margin),
  };
}

/** Where the mascot perches by spotlight `h`, and whether it faces left (mirrored). */
export function mascotPerch(h, preferred, { W, H }) {
  let x = h.right - 0.7 * mascotSize;
  if (preferred === "right") x = h.left - 0.45 * mascotSize;
  else if (preferred === "left") x = h.right - 0.55 * mascotSize;
  const y = preferred === "top" ? h.bottom - 0.35 * mascotSize : h.top - 0.65 * mascotSize;
  const perch = { x: clamp(x, 4, W - 52), y: clamp(y, 4, H - 52) };
  return { ...perch, facesLeft: perch.x + mascotSize / 2 > (h.left + h.right) / 2 };
}

/** The navigation buttons' text keys for step `index` of `count`. */
export function navigation(index, count) {
  return {
    back: index === 0 ? "tour.later" : "tour.back",
    next: index === count - 1 ? "tour.done" : index === 0 ? "tour.start" : "tour.next",
  };
}

// The mascot's motion, stepped by the tour's own clock rather than by CSS animations: in this web
// view every animated frame repaints through the software pipeline, so it moves at the few steps a
// second the eye needs. Keyframes are eased in and out as CSS's `ease-in-out` would.
const easeInOut = (p) => p * p * (3 - 2 * p);
const swing = (ms, loopMs) => {
  const p = (ms % loopMs) / loopMs;
  return easeInOut(p < 0.5 ? 2 * p : 2 - 2 * p); // 0 → 1 → 0 over one loop
};
const bobLoopMs = 2000;
const bobPx = 3;
const moveTimeline = {
  party: { loopMs: 420, loops: Infinity },
  wave: { loopMs: 500, loops: 3 },
  pop: { loopMs: 280, loops: 1 },
};

/**
 * Where the mascot is `ms` into the tour and `moveMs` into its move: `bob` (px, upwards negative)
 * for the mascot, and the inner box's CSS transform ("" when at rest), both rounded to what shows.
 */
export function mascotMotion(move, ms, moveMs) {
  const bob = -Math.round(2 * bobPx * swing(ms, bobLoopMs)) / 2 || 0; // never -0 in a style
  const timeline = moveTimeline[move];
  if (!timeline || moveMs >= timeline.loopMs * timeline.loops) return { bob, transform: "" };
  if (move === "pop") {
    const p = moveMs / timeline.loopMs;
    const scale = p < 0.7 ? 0.2 + (0.95 * p) / 0.7 : 1.15 - (0.15 * (p - 0.7)) / 0.3;
    return { bob, transform: `scale(${scale.toFixed(2)})` };
  }
  const e = swing(moveMs, timeline.loopMs);
  if (move === "party") return { bob, transform: `translateY(${(-4 * e).toFixed(1)}px) rotate(${(-5 + 10 * e).toFixed(1)}deg)` };
  return { bob, transform: `rotate(${(-13 + 26 * e).toFixed(1)}deg)` };
}

/** Whether a move is still under way `moveMs` into it (its steps then come twice as often). */
export const moveRunning = (move, moveMs) => Boolean(moveTimeline[move]) && moveMs < moveTimeline[move].loopMs * moveTimeline[move].loops;
