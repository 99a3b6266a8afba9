// Theme, accent, contrast and the low-resolution look: classes on body and the accent tokens.
import { accentColours, defaultAccent } from "./accent.js";
import { saveSetting } from "./settings.js";

const body = () => document.body;
let accentKey = defaultAccent;
const lowResolutionBelow = 1.5;

// Marks the cells of a setting (elements with data-setting=key) whose data-value is the active one.
export function markActive(key, value) {
  for (const cell of document.querySelectorAll(`[data-setting="${key}"]`))
    cell.classList.toggle("on", cell.dataset.value === String(value));
}

export const currentTheme = () => (body().classList.contains("white") ? "white" : "dark");

export function applyAccent(key, persist) {
  const colours = accentColours(key, currentTheme());
  accentKey = colours.key;
  const style = body().style;
  style.setProperty("--accent", colours.accent);
  style.setProperty("--accent-line", colours.line);
  style.setProperty("--accent-bg", colours.bg);
  style.setProperty("--accent-ink", colours.ink);
  style.setProperty("--accent-neg", colours.negative);
  style.setProperty("--accent-ring", `linear-gradient(90deg, ${colours.ring.join(", ")})`);
  markActive("accent", accentKey);
  // The mascot and the Macro 1 ring draw in canvases and take their colours from this.
  document.dispatchEvent(new CustomEvent("kavro:accent", { detail: colours }));
  if (persist) saveSetting("accent", accentKey);
}

export function applyTheme(theme, persist) {
  const white = theme === "white";
  body().classList.toggle("white", white);
  // Until now the web view's own background, already in the theme's colour, showed through.
  body().classList.add("themed");
  applyAccent(accentKey, false);
  markActive("theme", white ? "white" : "dark");
  document.dispatchEvent(new CustomEvent("kavro:theme"));
  if (persist) saveSetting("theme", white ? "white" : "dark");
}

export function applyContrast(contrast, persist) {
  const high = contrast !== "normal";
  body().classList.toggle("hc", high);
  markActive("contrast", high ? "high" : "normal");
  if (persist) saveSetting("contrast", high ? "high" : "normal");
}

function applyResolution() {
  body().classList.toggle("lowdpi", window.devicePixelRatio < lowResolutionBelow);
}

// A window moved to another screen changes its pixel ratio without a resize.
function watchResolution() {
  const query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
  query.addEventListener("change", () => {
    applyResolution();
    watchResolution();
  }, { once: true });
}

export function startResolutionCheck() {
  applyResolution();
  window.addEventListener("resize", applyResolution);
  watchResolution();
}
