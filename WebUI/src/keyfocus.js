// Who has the keyboard: the plug-in window keeps it for the host's shortcuts unless the page needs it,
// that is while a surface holds it open or the focus is in a text field.
import { callNative } from "./bridge.js";
import { isTextEntry } from "./dom.js";

const holders = new Set();
let evaluationPending = false;

function evaluate() {
  evaluationPending = false;
  callNative("setKeyboardOwner", holders.size > 0 || isTextEntry(document.activeElement));
}

// Everything that happens in one turn gives one evaluation, after focus has settled.
function scheduleEvaluation() {
  if (evaluationPending) return;
  evaluationPending = true;
  setTimeout(evaluate, 0);
}

export function hold(name, on) {
  if (on) holders.add(name);
  else holders.delete(name);
  scheduleEvaluation();
}

export function startKeyboardOwnership() {
  for (const type of ["pointerup", "focusin", "focusout"])
    document.addEventListener(type, scheduleEvaluation, true);
  scheduleEvaluation();
}
