// The LFO wave dropdown's pictures: one cycle of each wave, 26 x 12 px on the button, 38 x 15 in the list.
import { wavePath } from "../waveshapes.js";

const sizes = { button: [26, 12], list: [38, 15] };

export function decorateWithWave(target, choice, where) {
  const [width, height] = sizes[where];
  const path = wavePath(choice, width, height);
  if (!path) return;
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  svg.setAttribute("class", "wave-icon");
  svg.setAttribute("width", width);
  svg.setAttribute("height", height);
  svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
  svg.setAttribute("aria-hidden", "true");
  const line = document.createElementNS("http://www.w3.org/2000/svg", "path");
  line.setAttribute("d", path);
  svg.append(line);
  target.prepend(svg);
}
