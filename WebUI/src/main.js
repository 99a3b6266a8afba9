// Boot: build the page behind the boot gate, apply the stored settings without writing them back,
// then fit, ask the host for the size and show the page in the next frame.
import { callNative, trackHoveredParameter } from "./bridge.js";
import { buildControls } from "./controls.js";
import { startFlowerMap } from "./flower.js";
import { startHeader } from "./header.js";
import { startHoverHelp } from "./hoverhelp.js";
import { startKeyboardOwnership } from "./keyfocus.js";
import { applyScale, measureUpperRow, resizeHostWindow, showMode, startFitting } from "./layout.js";
import { startMacrosView } from "./macrosview.js";
import { startModulationFrame } from "./modulationframe.js";
import { startModulationReader } from "./modulationreader.js";
import { onHistoryKey, startPageKeys } from "./pagekeys.js";
import { startPresetBar } from "./presetbar.js";
import { startPresetBrowser } from "./presetbrowser.js";
import { startPresetState } from "./presetstate.js";
import { startSaveDialog } from "./savedialog.js";
import { loadSettings, saveSetting } from "./settings.js";
import { applyCombValue, applyOversampling, setTourStarter, setViz, startSettingsPanel } from "./settingspanel.js";
import { startSlots } from "./slots.js";
import { applyLang, applyTexts, currentLanguage } from "./texts.js";
import { initTour } from "./tour.js";
import { applyAccent, applyContrast, applyTheme, startResolutionCheck } from "./theme.js";
import { stepHistory } from "./undo.js";
import { mSprite, startVisualiser } from "./visualiser.js";

window.__kavroBootOk = true;

const byId = (id) => document.getElementById(id);
let tour = null;

function buildPage() {
  applyTexts();
  startHeader();
  startKeyboardOwnership();
  startPageKeys();
  onHistoryKey(stepHistory);
  startModulationReader();
  startSettingsPanel();
  startHoverHelp();
  tour = initTour({ onClose: () => saveSetting("tourSeen", true), mascot: { sprite: mSprite }, lang: currentLanguage });
  setTourStarter(tour.start);
  buildControls();
  startSlots();
  startMacrosView();
  startModulationFrame();
  startVisualiser();
  trackHoveredParameter("data-parameter-index");
}

function showVersion(version) {
  if (typeof version === "string" && version) byId("cfgVersion").textContent = ` · V${version}`;
}

function applyStoredSettings(settings) {
  applyScale(settings.uiScale, false);
  setViz(settings.bullseye, false);
  applyOversampling(settings.oversampling, false);
  applyContrast(settings.contrast, false);
  applyTheme(settings.theme, false);
  applyCombValue(settings.combValue, false);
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
  const settings = await storedSettings;
  applyStoredSettings(settings);
  version.then(showVersion);

  await nextFrame();
  resizeHostWindow();
  startFitting();
  document.documentElement.classList.remove("boot");
  window.__kavroUiAlive = true;
  // Until it has been closed once, the tour greets every start.
  if (!settings.tourSeen) requestAnimationFrame(() => tour.start());
  startPresets();
}

// After the first finished frame: the preset state arrives once every part that shows it listens.
function startPresets() {
  startPresetBar();
  startPresetBrowser();
  startSaveDialog();
  startPresetState();
  startFlowerMap();
}

boot();
