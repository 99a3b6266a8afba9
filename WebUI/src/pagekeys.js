// Page-wide keys and clicks: Escape closes the open surfaces (hover help, Settings, tour, flower),
// M toggles the map, and a click anywhere closes the open dropdowns. Each surface registers what it
// does; this module decides when. Text fields keep their keys, and while a panel over the page is
// open (the browser, a dialog, Settings, the tour) no shortcut reaches the page behind it.
//
//   onEscape(() => closeSettings());
//   onMapKey(() => toggleMap());
//   onAnyClick(() => closeDropdowns());
import { isTextEntry } from "./dom.js";

const escapeClosers = new Set();
const clickClosers = new Set();
let mapToggle = null;

export const onEscape = (close) => escapeClosers.add(close);
export const onAnyClick = (close) => clickClosers.add(close);
export const onMapKey = (toggle) => { mapToggle = toggle; };

// The page-wide action a key press asks for: "close", "map" or null. Shortcuts with a modifier
// belong to the host.
export function keyAction({ key, ctrlKey, metaKey, altKey }, { inTextField = false, panelOpen = false } = {}) {
  if (inTextField || ctrlKey || metaKey || altKey) return null;
  if (key === "Escape") return "close";
  if ((key === "m" || key === "M") && !panelOpen) return "map";
  return null;
}

/** Whether a panel over the page (marked `.panel-overlay` in the markup) is open. */
export const panelOpen = () => document.querySelector(".panel-overlay:not([hidden])") !== null;

function onKey(event) {
  if (event.defaultPrevented || event.isComposing) return;
  const action = keyAction(event, { inTextField: isTextEntry(event.target), panelOpen: panelOpen() });
  if (action === "close") for (const close of escapeClosers) close();
  else if (action === "map" && mapToggle) mapToggle();
}

export function startPageKeys() {
  document.addEventListener("keydown", onKey);
  document.addEventListener("click", (event) => { for (const close of clickClosers) close(event); });
}
