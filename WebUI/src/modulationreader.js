// The relays as the modulation model reads them, each state fetched once; installed at start so
// that effectiveNorm works for every module without passing a reader.
import { choiceParameter, sliderParameter, toggleParameter } from "./controls/states.js";
import { installReader } from "./modulation.js";

function cached(make) {
  const made = new Map();
  return (id) => {
    if (!made.has(id)) made.set(id, make(id));
    return made.get(id);
  };
}

export const relaySlider = cached(sliderParameter);
export const relayToggle = cached(toggleParameter);
export const relayChoice = cached(choiceParameter);

export const relayReader = {
  plain: (id) => relaySlider(id).plain(),
  normalised: (id) => relaySlider(id).normalised(),
  on: (id) => relayToggle(id).on(),
  index: (id) => relayChoice(id).index(),
};

export const startModulationReader = () => installReader(relayReader);
