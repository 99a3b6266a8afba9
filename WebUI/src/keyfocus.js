// Who has the keyboard: the plug-in window keeps it for the host's shortcuts unless the page needs
// it, that is while a surface holds it open or one of the page's controls or text fields has the
// focus. Escape on a control and the window losing the focus give it back.
import { callNative } from "./bridge.js";
import { isTextEntry } from "./dom.js";

const holders = new Set();
let evaluationPending = false;

const controlFocused = () => {
  const focused = document.activeElement;
  return focused !== null && focused !== document.body && focused !== document.documentElement;
};

function evaluate() {
  evaluationPending = false;
  callNative("setKeyboardOwner", holders.size > 0 || controlFocused());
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
  // The user went to the host (or elsewhere): a control does not call the keyboard back, a text
  // field being typed into does, as before.
  window.addEventListener("blur", () => {
    if (!document.hasFocus() && controlFocused() && !isTextEntry(document.activeElement)) document.activeElement.blur();
  });
  scheduleEvaluation();
}
