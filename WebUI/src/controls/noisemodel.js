// The noise model switches the NOISE panel: Crackle shows the crackle-type cycle in the source slot,
// labels the SR fader DENS (the fader follows the model itself) and disables SR POS; Standard the
// opposite.
import { text } from "../texts.js";
import { choiceParameter } from "./states.js";

export function bindNoiseModel(panel) {
  const model = choiceParameter("noiseModel");
  const update = () => {
    const crackle = model.index() === 1;
    for (const element of panel.querySelectorAll("[data-model]")) element.hidden = (element.dataset.model === "crackle") !== crackle;
    for (const element of panel.querySelectorAll("[data-standard-only]")) element.classList.toggle("disabled", crackle);
    const faderLabel = panel.querySelector("[data-crackle-param] .ctl-label");
    if (faderLabel) {
      faderLabel.dataset.text = crackle ? "ctl.dens" : "ctl.sr";
      faderLabel.textContent = text(faderLabel.dataset.text);
    }
  };
  model.onChange(update);
  update();
}
