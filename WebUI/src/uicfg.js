// The page's stored settings: what each key may hold and what a missing or foreign value means.
// ui-settings.json is a file users can edit, so every value is read defensively. Pure: tests call it.
import { defaultAccent, isAccentKey } from "./accent.js";

export const userScales = [1, 1.3];
export const languages = ["en", "de", "fr", "es"];
const oversamplingIndices = [0, 1, 2];

// The nearest offered scale; anything that is not a finite number is the normal size.
export function snapUserScale(value) {
  const scale = typeof value === "number" || typeof value === "string" ? Number(value) : Number.NaN;
  if (!Number.isFinite(scale)) return userScales[0];
  return userScales.reduce((best, candidate) => (Math.abs(candidate - scale) < Math.abs(best - scale) ? candidate : best));
}

const oneOf = (value, allowed, fallback) => (allowed.includes(value) ? value : fallback);

/** The settings the page applies, from whatever getUiSettings returned. */
export function readSettings(stored) {
  const raw = stored !== null && typeof stored === "object" && !Array.isArray(stored) ? stored : {};
  const own = (key) => (Object.hasOwn(raw, key) ? raw[key] : undefined);
  return {
    mode: own("mode") === "pro" ? "pro" : "easy",
    uiScale: own("uiScale") === undefined ? userScales[0] : snapUserScale(own("uiScale")),
    theme: own("theme") === "white" ? "white" : "dark",
    accent: isAccentKey(own("accent")) ? own("accent") : defaultAccent,
    contrast: own("contrast") === "normal" ? "normal" : "high",
    lang: oneOf(own("lang"), languages, "en"),
    bullseye: own("bullseye") !== false,
    oversampling: oneOf(own("oversampling"), oversamplingIndices, 1),
    combValue: own("combValue") === "note" ? "note" : "freq",
    tourSeen: own("tourSeen") === true,
  };
}
