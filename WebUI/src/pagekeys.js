// Page-wide keys and clicks: Escape closes the open surfaces (hover help, Settings, tour, flower),
// M toggles the map, and a click anywhere closes the open dropdowns. Each surface registers what it
// does; this module decides when. Text fields keep their keys.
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
export function keyAction({ key, ctrlKey, metaKey, altKey }, inTextField) {
  if (inTextField || ctrlKey || metaKey || altKey) return null;
  if (key === "Escape") return "close";
  if (key === "m" || key === "M") return "map";
  return null;
}

function onKey(event) {
  if (event.defaultPrevented || event.isComposing) return;
  const action = keyAction(event, isTextEntry(event.target));
  if (action === "close") for (const close of escapeClosers) close();
  else if (action === "map" && mapToggle) mapToggle();
}

export function startPageKeys() {
  document.addEventListener("keydown", onKey);
  document.addEventListener("click", (event) => { for (const close of clickClosers) close(event); });
}
