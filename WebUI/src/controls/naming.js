// Accessible names: what a control is and where it sits ("Cutoff, Filter"), in the page's
// language, renewed when the language or a macro's name changes. The place is the nearest region
// marked data-area in the markup.
import { text } from "../texts.js";

const renewals = new Set();

/** The region's spoken name for an element, or "" outside any. */
export function areaOf(element) {
  const area = element.closest("[data-area]");
  return area ? text(`area.${area.dataset.area}`) : "";
}

/** "what, where": the convention every control's name follows. */
export const spokenName = (what, where) => (where ? `${what}, ${where}` : what);

// The name key of a parameter: both LFOs share their words, every module's switch is "On".
export function nameKeyOf(parameterId) {
  if (/Enable$/.test(parameterId)) return "name.enable";
  return `name.${parameterId.replace(/^lfo2/, "lfo")}`;
}

/**
 * Gives `element` the name what() says, in its region, now and whenever the words change.
 * what() defaults to the parameter's name; `where` overrides the region.
 */
export function nameControl(element, what, { where = () => areaOf(element) } = {}) {
  const renew = () => element.setAttribute("aria-label", spokenName(what(), where()));
  renewals.add(renew);
  renew();
  return renew;
}

export const nameParameter = (element, parameterId, options) => nameControl(element, () => text(nameKeyOf(parameterId)), options);

export function renewNames() {
  for (const renew of renewals) renew();
}

for (const type of ["kavro:lang", "kavro:macronames"]) document.addEventListener(type, renewNames);
