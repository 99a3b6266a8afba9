// The preset bar's name with the previous and next buttons.
import { callNative, onEvent } from "./bridge.js";

function showPresetState(state) {
  document.getElementById("preset-name").textContent = state?.current?.name ?? "";
}

export function startPresetBar() {
  document.getElementById("preset-prev").addEventListener("click", () => callNative("loadAdjacent", -1));
  document.getElementById("preset-next").addEventListener("click", () => callNative("loadAdjacent", 1));
  onEvent("presetState", showPresetState);
  callNative("getPresetList").then(showPresetState);
}
