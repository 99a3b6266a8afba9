// Boot: build the page behind the boot gate, apply the stored settings without writing them back,
// then fit, ask the host for the size and show the page in the next frame.
import { callNative, trackHoveredParameter } from "./bridge.js";
import { buildControls } from "./controls.js";
import { startHeader } from "./header.js";
import { startKeyboardOwnership } from "./keyfocus.js";
import { applyScale, fit, measureUpperRow, requestHostSize, showMode, startFitting } from "./layout.js";
import { startModulationReader } from "./modulationreader.js";
import { startPageKeys } from "./pagekeys.js";
import { startPresetBar } from "./presetbar.js";
import { startPresetBrowser } from "./presetbrowser.js";
import { startPresetState } from "./presetstate.js";
import { startSaveDialog } from "./savedialog.js";
import { loadSettings } from "./settings.js";
import { applyLang, applyTexts } from "./texts.js";
import { applyAccent, applyContrast, applyTheme, startResolutionCheck } from "./theme.js";
import { setViz, startVisualiser } from "./visualiser.js";

window.__kavroBootOk = true;

const byId = (id) => document.getElementById(id);

function buildPage() {
  applyTexts();
  startHeader();
  startKeyboardOwnership();
  startPageKeys();
  startModulationReader();
  buildControls();
  startVisualiser();
  trackHoveredParameter("data-parameter-index");
}

function showVersion(version) {
  if (typeof version === "string" && version) byId("cfgVersion").textContent = ` · V${version}`;
}

function applyStoredSettings(settings) {
  applyScale(settings.uiScale, false);
  setViz(settings.bullseye, false);
  callNative("setOversampling", settings.oversampling);
  applyContrast(settings.contrast, false);
  applyTheme(settings.theme, false);
  document.body.dataset.combValue = settings.combValue;
  applyAccent(settings.accent, false);
  applyLang(settings.lang, false);
  measureUpperRow();
  showMode(settings.mode);
  startResolutionCheck();
}

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

async function boot() {
  // Both answers travel while the page is built; the settings are applied only once it stands.
  const storedSettings = loadSettings();
  const version = callNative("getPluginVersion");
  buildPage();
  await document.fonts.ready;
  applyStoredSettings(await storedSettings);
  version.then(showVersion);

  await nextFrame();
  fit();
  requestHostSize();
  startFitting();
  document.documentElement.classList.remove("boot");
  window.__kavroUiAlive = true;
  startPresets();
}

// After the first finished frame: the preset state arrives once every part that shows it listens.
function startPresets() {
  startPresetBar();
  startPresetBrowser();
  startSaveDialog();
  startPresetState();
}

boot();
