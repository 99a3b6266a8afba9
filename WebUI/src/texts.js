// The user-visible texts of the current language. Elements name theirs in data-text (content),
// data-title (tooltip), data-label (accessible name) and data-hint (a field's placeholder); texts always go in as text, never as markup.
import en from "./texts/en.js";
import de from "./texts/de.js";
import fr from "./texts/fr.js";
import es from "./texts/es.js";
import { languages } from "./uicfg.js";
import { saveSetting } from "./settings.js";
import { markActive } from "./theme.js";

const byLanguage = { en, de, fr, es };
let language = "en";

export const currentLanguage = () => language;

export function text(key, inLanguage = language) {
  return byLanguage[inLanguage]?.[key] ?? en[key] ?? key;
}

/** A text with its {name} placeholders filled in from `values`. */
export function textWith(key, values) {
  return text(key).replace(/\{(\w+)\}/g, (placeholder, name) => (name in values ? String(values[name]) : placeholder));
}

export function applyTexts(root = document) {
  for (const element of root.querySelectorAll("[data-text]")) element.textContent = text(element.dataset.text);
  for (const element of root.querySelectorAll("[data-title]")) element.title = text(element.dataset.title);
  for (const element of root.querySelectorAll("[data-label]")) element.setAttribute("aria-label", text(element.dataset.label));
  for (const element of root.querySelectorAll("[data-hint]")) element.placeholder = text(element.dataset.hint);
}

export function applyLang(lang, persist) {
  language = languages.includes(lang) ? lang : "en";
  document.documentElement.lang = language;
  applyTexts();
  markActive("lang", language);
  // An open help bubble shows its text again in the new language.
  document.dispatchEvent(new CustomEvent("kavro:lang", { detail: language }));
  if (persist) saveSetting("lang", language);
}
