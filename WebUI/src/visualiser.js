// The three live displays and what feeds them: the "viz" event's sound values go to the bullseye,
// the mascot and Easy's meters; the bullseye's switch is a stored setting.
import { onEvent } from "./bridge.js";
import { startBullseye } from "./bullseye.js";
import { startMeters } from "./meters.js";
import { effectiveNorm } from "./modulation.js";
import { saveSetting } from "./settings.js";
import { audioAfterEvent, initialAudio } from "./vizmodel.js";

let audio = initialAudio;
let bullseye = null;

const byId = (id) => document.getElementById(id);

export function startVisualiser() {
  bullseye = startBullseye({
    box: byId("vizBox"), canvas: byId("vizCanvas"), offText: byId("vizOff"), effective: (id) => effectiveNorm(id), audio: () => audio,
  });
  const meters = startMeters({ section: byId("secMeter"), inputMeter: byId("meter-in"), outputMeter: byId("meter-out") });
  onEvent("viz", (event) => {
    audio = audioAfterEvent(audio, event);
    bullseye.hit(event?.hit);
    meters.show(audio);
  });
}

export function setViz(on, persist) {
  bullseye.setOn(on);
  document.body.classList.toggle("viz-off", !on);
  if (persist) saveSetting("bullseye", Boolean(on));
}

export const refreshVizColors = () => bullseye.refreshColours();
