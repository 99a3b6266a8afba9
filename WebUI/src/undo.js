// Undo and redo of the user's edits. The history lives with the plug-in instance (it outlasts the
// editor); the page asks it to step and says what was undone or redone in the live region. Gestures
// still running (a wheel burst, a run of keys) end first, so they are in the history.
import { announce } from "./announce.js";
import { callNative } from "./bridge.js";
import { finishBursts } from "./controls/stepping.js";
import { areaOf, nameKeyOf, spokenName } from "./controls/naming.js";
import { defaultName, macroIndexOf, shownName } from "./controls/macronames.js";
import { text, textWith } from "./texts.js";

// What a step was, in words: the parameter's name, the preset loaded, the dice, a macro's name.
function stepDescription({ kind, name, count }) {
  const id = String(name);
  switch (kind) {
    case "parameter": {
      const control = document.querySelector(`[data-param="${CSS.escape(id)}"]`);
      const macro = macroIndexOf(id);
      const named = spokenName(macro >= 0 ? shownName(macro) : text(nameKeyOf(id)), control ? areaOf(control) : "");
      return count > 1 ? textWith("history.andMore", { name: named, n: count - 1 }) : named;
    }
    case "preset": return textWith("history.preset", { name });
    case "random": return text(`history.random.${name}`);
    // A renamed macro is called by its fixed name: its shown one is what just changed.
    case "macroName": return textWith("history.macroName", { macro: defaultName(macroIndexOf(id)) });
    default: return "";
  }
}

/** The announcement after an undo or a redo: what it did, or that there was nothing to do. */
export function historyMessage(direction, result) {
  if (!result?.applied) return text(direction === "undo" ? "history.nothingToUndo" : "history.nothingToRedo");
  const description = stepDescription(result);
  return description ? textWith(`history.${direction}`, { what: description }) : text(`history.${direction}Done`);
}

export async function stepHistory(direction) {
  finishBursts();
  const result = await callNative(direction === "undo" ? "undoEdit" : "redoEdit");
  announce(historyMessage(direction, result));
}
