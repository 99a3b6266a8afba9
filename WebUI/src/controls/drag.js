// Pointer drags with gesture hygiene: the host sees a gesture begin on the first movement (so a
// double-click is a single reset, not three gestures), and every begun gesture ends exactly once,
// whatever ends the drag: release, cancel, lost capture, the window losing focus, the page hidden,
// or the control itself (a rate knob whose sync flips).
import { currentScale } from "../layout.js";
import { dragValue, windowFactors } from "../dragmath.js";
import { finishBursts } from "./stepping.js";

let active = null;
let watchingWindow = false;

function finish() {
  if (!active) return;
  const drag = active;
  active = null;
  for (const [type, listener] of drag.listeners) drag.element.removeEventListener(type, listener);
  try {
    if (drag.element.hasPointerCapture(drag.pointerId)) drag.element.releasePointerCapture(drag.pointerId);
  } catch { /* the pointer is gone already */ }
  if (drag.begun) drag.handlers.end?.();
}

function watchWindow() {
  if (watchingWindow) return;
  watchingWindow = true;
  window.addEventListener("blur", finish);
  document.addEventListener("visibilitychange", () => { if (document.hidden) finish(); });
}

/** Ends the drag `owner` started, if it is still running. */
export function endDrag(owner) {
  if (active?.owner === owner) finish();
}

export const isDragging = (owner) => active?.owner === owner;

/**
 * Starts a drag from a pointer-down. handlers.move(event) runs on every movement; begin() before the
 * first (or at once with beginNow), end() once when the drag is over, only if begin() ran.
 */
export function startDrag(event, element, handlers, { owner = element, beginNow = false } = {}) {
  if (event.button !== 0) return;
  finish();
  finishBursts();
  watchWindow();
  const drag = { element, owner, pointerId: event.pointerId, x: event.clientX, y: event.clientY, begun: false, handlers, listeners: [] };
  const onMove = (moveEvent) => {
    if (active !== drag || moveEvent.pointerId !== drag.pointerId) return;
    if (!drag.begun) {
      if (moveEvent.clientX === drag.x && moveEvent.clientY === drag.y) return;
      drag.begun = true;
      handlers.begin?.();
    }
    handlers.move(moveEvent);
  };
  const onEnd = (endEvent) => { if (active === drag && endEvent.pointerId === drag.pointerId) finish(); };
  drag.listeners = [["pointermove", onMove], ["pointerup", onEnd], ["pointercancel", onEnd], ["lostpointercapture", onEnd]];
  for (const [type, listener] of drag.listeners) element.addEventListener(type, listener);
  active = drag;
  try {
    element.setPointerCapture(event.pointerId);
  } catch { /* a synthetic pointer cannot be captured; the drag still ends on its release */ }
  if (beginNow) {
    drag.begun = true;
    handlers.begin?.();
  }
}

/**
 * A drag that moves a normalised value along one axis (upward or rightward is more): travel in
 * window pixels over span(shift). A change of Shift mid-drag continues from where the value is.
 */
export function valueDrag(event, element, { start, span, write, begin, end, axis = "y", owner }) {
  const position = (e) => (axis === "y" ? -e.clientY : e.clientX);
  let origin = position(event);
  let shift = event.shiftKey;
  let from = start();
  let last = from;
  startDrag(event, element, {
    begin,
    end,
    move(moveEvent) {
      if (moveEvent.shiftKey !== shift) {
        shift = moveEvent.shiftKey;
        origin = position(moveEvent);
        from = last;
      }
      const next = dragValue(from, position(moveEvent) - origin, span(shift));
      if (next === last) return;
      last = next;
      write(next);
    },
  }, { owner });
}

/** Window pixels per layout (design) pixel and per bounding-rectangle pixel, and the rectangle (box). */
export function windowScale(element) {
  const rect = element.getBoundingClientRect();
  return { ...windowFactors({ zoom: currentScale(), rectWidth: rect.width, layoutWidth: element.offsetWidth }), box: rect };
}

/** A double-click as one gesture with a single value. */
export function resetGesture(parameter, normalised) {
  parameter.begin();
  parameter.set(normalised);
  parameter.end();
}
