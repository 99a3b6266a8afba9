// The macros' display names: three fields in the MACROS panel, and every other place that shows a
// name (elements with data-macro-name="macro1" ...). Names from presets may be longer than a typed
// one may be, and are shown whole as text, cut with an ellipsis by the layout.
import { callNative, onEvent } from "../bridge.js";
import { text } from "../texts.js";
import { nameControl } from "./naming.js";

export const typedNameLength = 14;
const macroIds = ["macro1", "macro2", "macro3"];
export const defaultName = (index) => `M${index + 1}`;

/** The macro's index (0 to 2) for its parameter ID ("macro2"), or -1 for any other ID. */
export const macroIndexOf = (id) => macroIds.indexOf(String(id));

const names = ["", "", ""];

/** The name to show: the stored one, or the default for an empty or missing name. */
export const shownName = (index) => names[index] || defaultName(index);

// Typed and pasted text is cut at the typed length, counted in characters, not UTF-16 units.
export const cutTyped = (value) => Array.from(value).slice(0, typedNameLength).join("");

function fields() {
  return macroIds.map((id) => document.querySelector(`input[data-macro-field="${id}"]`));
}

function show() {
  fields().forEach((field, index) => {
    if (field && field !== document.activeElement) field.value = shownName(index);
  });
  for (const element of document.querySelectorAll("[data-macro-name]")) {
    const index = macroIds.indexOf(element.dataset.macroName);
    if (index >= 0) {
      element.textContent = shownName(index);
      element.title = shownName(index);
    }
  }
  document.dispatchEvent(new CustomEvent("kavro:macronames"));
}

function applyNames(received) {
  if (received === null || typeof received !== "object") return;
  ["m1", "m2", "m3"].forEach((key, index) => {
    const value = received[key];
    names[index] = typeof value === "string" && value.trim() && value !== defaultName(index) ? value : "";
  });
  show();
}

function commit(field, index) {
  const trimmed = field.value.trim();
  field.value = trimmed || defaultName(index);
  // Sending an unchanged name would mark the preset modified for nothing.
  if (trimmed === names[index]) return;
  names[index] = trimmed;
  show();
  callNative("setMacroName", index, trimmed);
}

function bindField(field, index) {
  field.maxLength = typedNameLength;
  // Named after the macro's fixed name: the field's own text is the name being edited.
  nameControl(field, () => text("name.macroName"), { where: () => defaultName(index) });
  field.addEventListener("input", (event) => {
    if (event.inputType?.startsWith("insert") && Array.from(field.value).length > typedNameLength) field.value = cutTyped(field.value);
  });
  // The page-wide keys leave text fields alone, so Escape here only leaves the field.
  field.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === "Escape") field.blur();
  });
  field.addEventListener("blur", () => commit(field, index));
}

export function startMacroNames() {
  fields().forEach((field, index) => { if (field) bindField(field, index); });
  show();
  let notified = false;
  onEvent("macroNames", (received) => {
    notified = true;
    applyNames(received);
  });
  // An event that overtakes the first answer is newer than it.
  callNative("getMacroNames").then((received) => { if (!notified) applyNames(received); });
}
