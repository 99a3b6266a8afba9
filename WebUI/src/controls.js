// Builds every control from the markup: each element with data-kind and data-param becomes a
// control of that kind bound to that parameter's relay state. Controls keep no value of their own;
// they render from the states whenever those report a change.
import { buildAutoGain } from "./controls/autogain.js";
import { buildBandFader } from "./controls/bandfader.js";
import { buildCycle, buildDropdown, buildSegmented } from "./controls/choice.js";
import { buildKnob, buildValueBox } from "./controls/knob.js";
import { buildMacroBox, buildMacroKnob, buildPolarity } from "./controls/macro.js";
import { startMacroNames } from "./controls/macronames.js";
import { bindNoiseModel } from "./controls/noisemodel.js";
import { buildRateKnob } from "./controls/rate.js";
import { buildMacroRing } from "./controls/ring.js";
import { buildFader, buildHorizontalSlider } from "./controls/slider.js";
import { startTabs } from "./controls/tabs.js";
import { bindDimming, buildEnableDot, buildToggle } from "./controls/toggle.js";
import { decorateWithWave } from "./controls/waveicon.js";

const builders = {
  knob: buildKnob,
  box: buildValueBox,
  hslider: buildHorizontalSlider,
  fader: buildFader,
  band: buildBandFader,
  segmented: buildSegmented,
  cycle: buildCycle,
  dropdown: buildDropdown,
  wavelist: (host) => buildDropdown(host, decorateWithWave),
  toggle: buildToggle,
  dot: buildEnableDot,
  macro: buildMacroKnob,
  macrobox: buildMacroBox,
  ring: buildMacroRing,
  polarity: buildPolarity,
  rate: buildRateKnob,
  autogain: buildAutoGain,
};

export function buildControls(root = document) {
  for (const host of root.querySelectorAll("[data-kind]")) {
    const build = builders[host.dataset.kind];
    if (!build) throw new Error(`unknown control kind "${host.dataset.kind}"`);
    build(host);
  }
  for (const element of root.querySelectorAll("[data-dim-param]")) bindDimming(element);
  bindNoiseModel(document.getElementById("secNoise"));
  startTabs();
  startMacroNames();
}
