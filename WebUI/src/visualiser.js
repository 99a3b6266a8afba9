// The three live displays and what feeds them: the "viz" event's sound values go to the bullseye,
// the mascot and Easy's meters. Settings switch the bullseye (its setViz announces "kavro:viz"); the
// dice, the tour and Settings reach the rest through refreshVizColors, mExplode and mSprite.
import { onEvent, tellPlugin } from "./bridge.js";
import { startBullseye } from "./bullseye.js";
import { startMascot } from "./mascot.js";
import { startMeters } from "./meters.js";
import { effectiveNorm } from "./modulation.js";
import { activity, ambientFrameMs, audioAfterEvent, frameMs, initialAudio } from "./vizmodel.js";

export { mSprite } from "./mascot.js";

let audio = initialAudio;
let bullseye = null;
let mascot = null;

const byId = (id) => document.getElementById(id);

export function startVisualiser() {
  bullseye = startBullseye({
    box: byId("vizBox"), canvas: byId("vizCanvas"), offText: byId("vizOff"), effective: (id) => effectiveNorm(id), audio: () => audio,
  });
  mascot = startMascot({ habitat: byId("habitat"), stage: byId("easyStage"), activity });
  // The meters ride the bullseye's frames while it runs; drawing alone, ten a second are enough for
  // a bar and a peak mark, at half the cost.
  const soundFrameMs = () => (bullseye.followsSound() ? frameMs : ambientFrameMs);
  const meters = startMeters({ section: byId("secMeter"), inputMeter: byId("meter-in"), outputMeter: byId("meter-out"), everyMs: soundFrameMs });
  // Settings' visualiser switch (setViz) announces itself.
  document.addEventListener("kavro:viz", (event) => bullseye.setOn(event.detail));
  // The plug-in sends the sound's values as often as the bullseye or the meters draw them (everyMs);
  // the mascot's mood needs a few a second (0: the plug-in's slow pace), and a page nobody can see
  // needs none. Checked with every event and when the page is hidden or shown: a view that starts to
  // follow the sound gets its pace within the slow pace's interval.
  let pace = null;
  const askForPace = () => {
    const hidden = document.hidden;
    const everyMs = !hidden && (bullseye.followsSound() || meters.followsSound()) ? soundFrameMs() : 0;
    if (pace?.everyMs === everyMs && pace?.hidden === hidden) return;
    pace = { everyMs, hidden };
    tellPlugin("vizPace", pace);
  };
  document.addEventListener("visibilitychange", askForPace);
  onEvent("viz", (event) => {
    audio = audioAfterEvent(audio, event);
    bullseye.hit(event?.hit);
    meters.show(audio);
    mascot.update(audio);
    askForPace();
  });
  askForPace();
}

export const refreshVizColors = () => bullseye.refreshColours();
export const mExplode = () => mascot.explode();
