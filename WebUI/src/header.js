// The header's own behaviour: the code shimmer behind it, the mode toggle and the dice.
import { callNative } from "./bridge.js";
import { applyMode, currentMode } from "./layout.js";
import { mExplode } from "./visualiser.js";

const shimmerLength = 600;
const hexDigits = "0123456789ABCDEF";

export function shimmerText() {
  let characters = "";
  for (let i = 0; i < shimmerLength; ++i) characters += hexDigits[(7 * i + 3) % 16];
  return characters;
}

function randomizeMode(event) {
  if (event.shiftKey) return "undo";
  return event.altKey ? "variation" : "roll";
}

export function startHeader() {
  document.querySelector(".shimmer").textContent = shimmerText();
  document.getElementById("modeToggle").addEventListener("click",
    () => applyMode(currentMode() === "pro" ? "easy" : "pro", true));
  document.getElementById("diceBtn").addEventListener("click", (event) => {
    callNative("randomizePatch", randomizeMode(event));
    mExplode();
  });
}
