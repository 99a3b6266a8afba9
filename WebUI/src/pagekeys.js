// Page-wide keys and clicks: Escape closes the open surfaces (hover help, Settings, tour, flower)
// or, with none open, hands the keyboard back to the host; M toggles the map; Ctrl+Z undoes and
// Ctrl+Shift+Z or Ctrl+Y redo (Cmd on a Mac keyboard); Space and Enter press an element drawn as a
// button; a click anywhere closes the open dropdowns. Each surface registers what it does; this
// module decides when. Text fields keep their keys (their own undo included), and while a panel
// over the page is open (the browser, a dialog, Settings, the tour) M does not reach the page.
//
//   onEscape(() => closeSettings());
//   onMapKey(() => toggleMap());
//   onHistoryKey((direction) => stepHistory(direction));
//   onAnyClick(() => closeDropdowns());
import { isTextEntry } from "./dom.js";

const escapeClosers = new Set();
const clickClosers = new Set();
let mapToggle = null;
let historyStep = null;

export const onEscape = (close) => escapeClosers.add(close);
export const onAnyClick = (close) => clickClosers.add(close);
export const onMapKey = (toggle) => { mapToggle = toggle; };
export const onHistoryKey = (step) => { historyStep = step; };

// The page-wide action a key press asks for: "close", "map", "undo", "redo" or null. Other
// shortcuts with a modifier belong to the host.
export function keyAction({ key, ctrlKey, metaKey, altKey, shiftKey }, { inTextField = false, panelOpen = false } = {}) {
  if (inTextField) return null;
  const command = ctrlKey || metaKey;
  if (command && !altKey) {
    const letter = key.toLowerCase();
    if (letter === "z") return shiftKey ? "redo" : "undo";
    if (letter === "y" && !shiftKey) return "redo";
    return null;
  }
  if (command || altKey) return null;
  if (key === "Escape") return "close";
  if ((key === "m" || key === "M") && !panelOpen) return "map";
  return null;
}

/** Whether a panel over the page (marked `.panel-overlay` in the markup) is open. */
export const panelOpen = () => document.querySelector(".panel-overlay:not([hidden])") !== null;

// Anything Escape would close: a panel, the flower, the hover help or a list.
const openSurfaces = "#flower:not([hidden]), #helpBubble:not([hidden]), .dropdown-list:not([hidden]), .slot-chooser:not([hidden])";
const surfaceOpen = () => panelOpen() || document.querySelector(openSurfaces) !== null;

// Elements drawn as buttons that are not <button>s (the habitat, the title) press like one.
function pressesLikeAButton(event) {
  const target = event.target;
  if (!(event.key === "Enter" || event.key === " ") || target.tagName === "BUTTON" || target.getAttribute?.("role") !== "button") return false;
  event.preventDefault();
  target.click();
  return true;
}

function onKey(event) {
  if (event.defaultPrevented || event.isComposing || pressesLikeAButton(event)) return;
  const action = keyAction(event, { inTextField: isTextEntry(event.target), panelOpen: panelOpen() });
  if (action === "close") {
    // With nothing to close, the focused control lets go and the keyboard goes back to the host.
    if (!surfaceOpen()) document.activeElement?.blur();
    else for (const close of escapeClosers) close();
  } else if (action === "map" && mapToggle) mapToggle();
  else if ((action === "undo" || action === "redo") && historyStep) {
    event.preventDefault();
    historyStep(action);
  }
}

export function startPageKeys() {
  document.addEventListener("keydown", onKey);
  document.addEventListener("click", (event) => { for (const close of clickClosers) close(event); });
}
