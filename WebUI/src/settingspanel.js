// The Settings panel, opened by a click on the header's habitat: appearance, language, value display,
// oversampling and the tour. Its rows are data; each cell applies its value at once and stores it.
// The panel holds the keyboard as "cfg" while it is open.
import { accents } from "./accent.js";
import { callNative } from "./bridge.js";
import { closeOnBackdropClick, element, releaseFocus } from "./dom.js";
import { hold } from "./keyfocus.js";
import { applyScale, currentUserScale } from "./layout.js";
import { mSprite } from "./mascot.js";
import { baseFeatures } from "./mascotsprite.js";
import { onEscape } from "./pagekeys.js";
import { saveSetting } from "./settings.js";
import { applyLang, text } from "./texts.js";
import { applyAccent, applyContrast, applyTheme, markActive } from "./theme.js";

const byId = (id) => document.getElementById(id);
const overlay = () => byId("settings");
let startTour = null;

/** n limited to 0..2 (the factor is 2 to the power n), marked, sent to the plug-in, and stored when asked. */
export function applyOversampling(n, persist) {
  const index = Math.min(2, Math.max(0, Math.round(Number(n)) || 0));
  markActive("oversampling", index);
  callNative("setOversampling", index);
  if (persist) saveSetting("oversampling", index);
}

/** The cutoff's display in the Comb model: "note" or "freq" (the cutoff knob follows data-comb-value). */
export function applyCombValue(value, persist) {
  const note = value === "note" ? "note" : "freq";
  document.body.dataset.combValue = note;
  markActive("combValue", note);
  if (persist) saveSetting("combValue", note);
}

/** The visualiser on or off; the display reads body.viz-off. */
export function setViz(on, persist) {
  document.body.classList.toggle("viz-off", !on);
  markActive("bullseye", Boolean(on));
  document.dispatchEvent(new CustomEvent("kavro:viz", { detail: Boolean(on) }));
  if (persist) saveSetting("bullseye", Boolean(on));
}

// Rows top to bottom; `group` ends a group with a stronger hairline. Cells: [text key, stored value].
const rows = [
  { label: "cfg.theme", key: "theme", cells: [["cfg.dark", "dark"], ["cfg.white", "white"]], apply: applyTheme },
  { label: "cfg.accent", key: "accent", swatches: true, apply: applyAccent },
  { label: "cfg.contrast", key: "contrast", cells: [["cfg.low", "normal"], ["cfg.normal", "high"]], apply: applyContrast },
  { label: "cfg.uiSize", key: "uiScale", cells: [["cfg.sizeNormal", 1], ["cfg.sizeLarge", 1.3]], apply: applyScale },
  { label: "cfg.visualizer", key: "bullseye", cells: [["cfg.on", true], ["cfg.off", false]], apply: setViz, group: true },
  { label: "cfg.language", key: "lang", cells: [["cfg.en", "en"], ["cfg.de", "de"], ["cfg.fr", "fr"], ["cfg.es", "es"]], apply: applyLang },
  { label: "cfg.combValue", key: "combValue", cells: [["cfg.freq", "freq"], ["cfg.note", "note"]], apply: applyCombValue },
  { label: "cfg.oversampling", key: "oversampling", cells: [["cfg.osOff", 0], ["cfg.os2", 1], ["cfg.os4", 2]], apply: applyOversampling, group: true },
];

function cell(row, [textKey, value]) {
  const button = element("button", { className: "cfg-cell", text: text(textKey), onClick: () => row.apply(value, true) });
  button.dataset.setting = row.key;
  button.dataset.value = String(value);
  button.dataset.text = textKey;
  return button;
}

function swatch(key) {
  const palette = accents[key];
  const button = element("button", { className: "cfg-swatch", title: palette.title, onClick: () => applyAccent(key, true) });
  button.style.setProperty("--swatch", palette.colour ?? palette.stops[0]);
  button.dataset.setting = "accent";
  button.dataset.value = key;
  return button;
}

function buildRows() {
  const body = byId("cfgBody");
  for (const row of rows) {
    const control = row.swatches
      ? element("div", { className: "cfg-swatches" }, Object.keys(accents).map(swatch))
      : element("div", { className: "cfg-seg" }, row.cells.map((entry) => cell(row, entry)));
    const line = element("div", { className: row.group ? "cfg-row group-end" : "cfg-row" },
      [element("span", { className: "label" }), control]);
    line.firstChild.dataset.text = row.label;
    line.firstChild.textContent = text(row.label);
    body.append(line);
  }
  const start = element("button", { className: "cfg-cell cfg-start", text: text("cfg.tourStart"), onClick: () => {
    closeSettings();
    startTour?.();
  } });
  start.dataset.text = "cfg.tourStart";
  const tourRow = element("div", { className: "cfg-row" }, [element("span", { className: "label" }), start]);
  tourRow.firstChild.dataset.text = "cfg.tour";
  tourRow.firstChild.textContent = text("cfg.tour");
  body.append(tourRow);
}

// The head's mascot, in the base pose, painted when the panel first opens.
let headMascotPainted = false;

function paintHeadMascot() {
  const canvas = byId("cfgMascot");
  const sprite = mSprite("front", baseFeatures);
  canvas.width = sprite.width;
  canvas.height = sprite.height;
  canvas.getContext("2d").drawImage(sprite, 0, 0);
  headMascotPainted = true;
}

export const settingsOpen = () => !overlay().hidden;

export function openSettings() {
  if (settingsOpen()) return;
  overlay().hidden = false;
  hold("cfg", true);
  if (!headMascotPainted) paintHeadMascot();
  markActive("uiScale", currentUserScale());
  document.dispatchEvent(new CustomEvent("kavro:settings", { detail: true }));
}

export function closeSettings() {
  if (!settingsOpen()) return;
  releaseFocus(overlay());
  overlay().hidden = true;
  hold("cfg", false);
  document.dispatchEvent(new CustomEvent("kavro:settings", { detail: false }));
}

/** The tour registers how it starts; START closes the panel and calls it. */
export function setTourStarter(start) {
  startTour = start;
}

export function startSettingsPanel() {
  buildRows();
  byId("habitat").addEventListener("click", (event) => {
    event.stopPropagation();
    if (settingsOpen()) closeSettings();
    else openSettings();
  });
  byId("cfgClose").addEventListener("click", closeSettings);
  closeOnBackdropClick(overlay(), closeSettings);
  onEscape(closeSettings);
  // The sprite painter takes the new accent in a listener of its own, which may come after this one:
  // the head is repainted once every listener has run.
  document.addEventListener("kavro:accent", () => { if (headMascotPainted) queueMicrotask(paintHeadMascot); });
}
