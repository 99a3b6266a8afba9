// Everything the modulation shows (rings, slots, an open flower, the MACROS view) is refreshed in
// one pass per animation frame, however many states changed before it: one frame request at most,
// made only when something changed.
import { controlEntry } from "./controls/registry.js";
import { mapSources, ringModel, routingTargets, slotSources, updateRings } from "./modulation.js";
import { relayChoice, relayReader, relaySlider, relayToggle } from "./modulationreader.js";

const refreshers = new Set();
let framePending = false;

export const onModulationFrame = (refresh) => refreshers.add(refresh);

export function scheduleModulationFrame() {
  if (framePending) return;
  framePending = true;
  requestAnimationFrame(() => {
    framePending = false;
    for (const refresh of refreshers) refresh();
  });
}

const macroTargets = [...routingTargets, "EnvThresh", "EnvAttack", "EnvDecay"];

/** Every state the modulation's views read. */
export function watchedStates() {
  const sliders = new Set(Object.keys(ringModel));
  for (const source of Object.values(slotSources))
    for (const suffix of routingTargets) if (!source.excluded.includes(suffix)) sliders.add(source.prefix + suffix);
  for (const source of mapSources.filter((candidate) => candidate.macro)) {
    sliders.add(source.macro);
    for (const suffix of macroTargets) sliders.add(source.prefix + suffix);
  }
  for (const source of [slotSources.lfo, slotSources.lfo2]) sliders.add(source.depth);
  const toggles = [...Object.values(slotSources).map((source) => source.enable), "macro1Pol", "macro2Pol", "macro3Pol"];
  const choices = [slotSources.lfo.wave, slotSources.lfo2.wave];
  return { sliders: [...sliders], toggles, choices };
}

export function startModulationFrame() {
  const { sliders, toggles, choices } = watchedStates();
  for (const id of sliders) relaySlider(id).onChange(scheduleModulationFrame);
  for (const id of toggles) relayToggle(id).onChange(scheduleModulationFrame);
  for (const id of choices) relayChoice(id).onChange(scheduleModulationFrame);
  onModulationFrame(() => updateRings(relayReader, controlEntry));
  scheduleModulationFrame();
}
