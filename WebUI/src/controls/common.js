// What every control kind shares: its label and value text elements, and the reset that needs
// another parameter's state (the cutoff's depends on the filter type).
import { element as make } from "../dom.js";
import { resetNormalised } from "../dragmath.js";
import { text } from "../texts.js";
import { choiceText } from "../valuetext.js";
import { choiceParameter } from "./states.js";

let filterType = null;

export function resetValueOf(parameter) {
  filterType ??= choiceParameter("filterType");
  return resetNormalised(parameter.id, parameter.range(), choiceText(filterType.choices(), filterType.index()));
}

/**
 * The control's label: a text key from the markup (data-label-key) or, without one, `fallback()`.
 * A reader hears the control's own name instead (see naming.js), so the label is hidden from it.
 */
export function makeLabel(host, fallback = () => "") {
  const key = host.dataset.labelKey;
  const label = make("span", { className: "label ctl-label" });
  label.setAttribute("aria-hidden", "true");
  if (key) {
    label.dataset.text = key;
    label.textContent = text(key);
  }
  return {
    element: label,
    refresh() { if (!key) label.textContent = fallback(); },
  };
}

export const makeValueText = () => make("span", { className: "ctl-value" });

/** A continuous parameter as wheel and keys move it (see stepping.js), reset as a double-click resets it. */
export const steppingTarget = (parameter, reset = () => resetValueOf(parameter)) => ({
  normalised: parameter.normalised, set: parameter.set, range: parameter.range, begin: parameter.begin, end: parameter.end, reset,
});
