// The plug-in's preset state as the page last heard it: the answer of getPresetList at start, then
// every "presetState" notification. Calls never change it themselves; the notification that follows does.
import { callNative, onEvent } from "./bridge.js";
import { normaliseState } from "./presetlogic.js";

let state = normaliseState(null);
const listeners = new Set();

export const presetState = () => state;

export function onPresetState(listener) {
  listeners.add(listener);
}

function applyState(next) {
  state = normaliseState(next);
  for (const listener of listeners) listener(state);
}

export function startPresetState() {
  let notified = false;
  onEvent("presetState", (next) => { notified = true; applyState(next); });
  // A notification that overtakes the first answer is newer than it.
  callNative("getPresetList").then((answer) => { if (!notified && answer) applyState(answer); });
}
