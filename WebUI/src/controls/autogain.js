// AUTO GAIN: asks the plug-in to match the output to the input. A refusal (no signal) flashes the
// warning; a match arms the lamp, which then shows whether the volume still is the matched one.
import { callNative } from "../bridge.js";
import { sliderParameter } from "./states.js";

const warningMs = 600;
const settleMs = 180;
const matchTolerance = 0.0001;

export function lampState(matched, current) {
  if (matched === null) return "neutral";
  return Math.abs(current - matched) < matchTolerance ? "synced" : "stale";
}

export function buildAutoGain(host) {
  const volume = sliderParameter("volume");
  const button = host.querySelector("button") ?? host;
  let matched = null;
  let waitingForVolume = null;
  let flash = null;

  const render = () => { host.dataset.lamp = lampState(matched, volume.normalised()); };
  const record = () => {
    clearTimeout(waitingForVolume);
    waitingForVolume = null;
    matched = volume.normalised();
    render();
  };
  volume.onChange(() => {
    if (waitingForVolume !== null) record();
    else render();
  });

  button.addEventListener("click", async () => {
    const result = await callNative("autoGain");
    if (result === false) {
      clearTimeout(flash);
      host.classList.add("warning");
      flash = setTimeout(() => host.classList.remove("warning"), warningMs);
      return;
    }
    if (result !== true) return;
    clearTimeout(waitingForVolume);
    waitingForVolume = setTimeout(record, settleMs);
  });
  render();
}
