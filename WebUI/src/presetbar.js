// The preset bar: the current preset's name with its modified mark, previous and next, INIT, SAVE
// and SAVE AS. The name opens the browser. A load from here is announced once the bar shows it.
import { callNative } from "./bridge.js";
import { initPreset, silentSave } from "./presetlogic.js";
import { onPresetState, presetState } from "./presetstate.js";
import { loadAnnounced, toggleBrowser } from "./presetbrowser.js";
import { openSaveDialog } from "./savedialog.js";
import { text, textWith } from "./texts.js";

const byId = (id) => document.getElementById(id);

function showCurrent({ current }) {
  byId("preset-title").textContent = current.name || text("preset.noName");
  byId("preset-dirty").textContent = current.modified ? text("preset.modified") : "";
  byId("preset-name").title = current.name;
  // Its text is only the name and a star: the name says what the button opens and what it shows.
  byId("preset-name").setAttribute("aria-label", current.name
    ? textWith(current.modified ? "preset.browseModified" : "preset.browse", { name: current.name })
    : text("preset.browseNone"));
}

function loadInit() {
  const preset = initPreset(presetState().presets);
  if (preset) loadAnnounced(() => callNative("loadPreset", preset.uuid), preset.name);
}

// The button stays disabled until the plug-in has answered, so a double click saves once.
async function save() {
  const args = silentSave(presetState());
  if (!args) {
    openSaveDialog();
    return;
  }
  const button = byId("preset-save");
  button.disabled = true;
  try {
    await callNative("savePreset", ...args);
  } finally {
    button.disabled = false;
  }
}

export function startPresetBar() {
  byId("preset-prev").addEventListener("click", () => loadAnnounced(() => callNative("loadAdjacent", -1)));
  byId("preset-next").addEventListener("click", () => loadAnnounced(() => callNative("loadAdjacent", 1)));
  byId("preset-name").setAttribute("aria-haspopup", "dialog");
  byId("preset-name").addEventListener("click", toggleBrowser);
  byId("preset-init").addEventListener("click", loadInit);
  byId("preset-save").addEventListener("click", save);
  byId("preset-save-as").addEventListener("click", () => openSaveDialog());
  onPresetState(showCurrent);
  document.addEventListener("kavro:lang", () => showCurrent(presetState()));
  showCurrent(presetState());
}
