// The Macro 1 ring around the visualiser: track, ticks, a value arc in the accent gradient, a
// pointer, the value text and a glow whose strength follows the macro. What moves is drawn the
// cheap way for a software-rendered web view: the gradient ring and the blurred glow are painted
// once into offscreen canvases, then only rotated and faded, and only while the ring is visible and
// lit. No CSS filter or animation is involved. The motion is slow (a turn in 34 and 36 s, a breath in
// 7 s; a step moves a soft gradient by under 2 degrees): 6 frames a second look as smooth as 30 and
// cost far less (every frame repaints the whole square in the real web view, whatever is drawn),
// and they ride the visualiser's frames, which repaint the same square anyway. With the visualiser
// switched off or with reduced motion the glow stays lit but holds still, drawing nothing more.
import { dialAngle } from "./dial.js";
import { currentScale } from "../layout.js";
import { element as make, watchShown } from "../dom.js";
import { pacedLoop } from "../frames.js";
import { bindMacroDrag, macroParameters, macroValueText, neutralPosition } from "./macro.js";
import { registerControl } from "./registry.js";
import { describeSlider, markParameterIndex } from "./states.js";

const box = 300;
const centre = box / 2;
const radius = 108;
// What moves stays within this square around the centre (the glow reaches about radius 121 when
// grown): every frame repaints the whole live canvas, so it is kept no larger.
const liveBox = 252;
const liveInset = (box - liveBox) / 2;
const ticks = 21;
const gradientTurnMs = 34_000;
const glowTurnMs = 36_000;
const breathMs = 7_000;
const frameMs = 1000 / 6;
const blurSteps = 20;

export const glowStrength = (n, bipolar) => (bipolar ? Math.abs(n - 0.5) * 2 : n);

// Canvas angle (radians from +x, clockwise) of a dial angle in degrees (0 at the top).
const canvasAngle = (degrees) => ((degrees - 90) * Math.PI) / 180;

// The ring in the accent colours; a blurred one is drawn as stacked strokes that widen as they fade,
// which every engine paints alike (canvas filters are not everywhere).
const blurLayers = 6;

function conicRing(colours, width, lineWidth, blur, strength = 1) {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = Math.ceil(box * width);
  const context = canvas.getContext("2d");
  context.scale(width, width);
  const gradient = context.createConicGradient(0, centre, centre);
  const stops = [...colours, colours[0]];
  stops.forEach((colour, i) => gradient.addColorStop(i / (stops.length - 1), colour));
  context.strokeStyle = gradient;
  const layers = blur > 0 ? blurLayers : 1;
  context.globalAlpha = strength / layers;
  for (let layer = layers; layer >= 1; --layer) {
    context.lineWidth = lineWidth + (blur > 0 ? (4 * blur * layer) / layers : 0);
    context.beginPath();
    context.arc(centre, centre, radius, 0, 2 * Math.PI);
    context.stroke();
  }
  return canvas;
}

export function buildMacroRing(host) {
  const parameters = macroParameters(host.dataset.param);
  const still = make("canvas", { className: "ring-still" });
  const live = make("canvas", { className: "ring-live" });
  const value = make("div", { className: "ring-value" });
  const hit = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  hit.setAttribute("class", "ring-hit");
  hit.setAttribute("viewBox", `0 0 ${box} ${box}`);
  const target = document.createElementNS("http://www.w3.org/2000/svg", "circle");
  for (const [name, attribute] of Object.entries({ cx: centre, cy: centre, r: radius, class: "ring-target" })) target.setAttribute(name, attribute);
  hit.append(target);
  for (const decoration of [still, live, hit]) decoration.setAttribute("aria-hidden", "true");
  const frame = make("div", { className: "ring-box" }, [still, live, value, hit]);
  host.append(frame);

  let colours = ["#a98fd6", "#bcd68f"];
  let pixels = 1;
  let gradientRing = null;
  let glow = null;
  let glowBlur = -1;
  let shown = () => !document.hidden; // until the ring is watched, below
  let started = performance.now();

  const cssColour = (name, fallback) => getComputedStyle(host).getPropertyValue(name).trim() || fallback;

  function paintStill() {
    pixels = Math.max(1, currentScale() * (window.devicePixelRatio || 1));
    still.width = still.height = Math.ceil(box * pixels);
    live.width = live.height = Math.ceil(liveBox * pixels);
    const context = still.getContext("2d");
    context.setTransform(pixels, 0, 0, pixels, 0, 0);
    context.clearRect(0, 0, box, box);
    context.strokeStyle = cssColour("--viz-ring", "#262b32");
    context.lineWidth = 3;
    context.beginPath();
    context.arc(centre, centre, radius, canvasAngle(dialAngle(0)), canvasAngle(dialAngle(1)));
    context.stroke();
    context.strokeStyle = cssColour("--ink3", "#4e545a");
    context.lineWidth = 1;
    for (let i = 0; i < ticks; ++i) {
      const angle = canvasAngle(dialAngle(i / (ticks - 1)));
      const outer = i % 5 === 0 ? 120 : 116;
      context.beginPath();
      context.moveTo(centre + 113 * Math.cos(angle), centre + 113 * Math.sin(angle));
      context.lineTo(centre + outer * Math.cos(angle), centre + outer * Math.sin(angle));
      context.stroke();
    }
    gradientRing = conicRing(colours, pixels, 4, 0);
    glow = null;
  }

  function paintLive(now) {
    const n = parameters.macro.normalised();
    const bipolar = parameters.polarity.on();
    const g = glowStrength(n, bipolar);
    const context = live.getContext("2d");
    context.setTransform(pixels, 0, 0, pixels, -liveInset * pixels, -liveInset * pixels);
    context.clearRect(liveInset, liveInset, liveBox, liveBox);
    const time = now - started;
    if (g > 0) {
      const blur = Math.round((0.54 + 1.63 * g) * blurSteps) / blurSteps;
      if (!glow || blur !== glowBlur) {
        // Half strength, so the value arc stays readable on the glow.
        glow = conicRing(colours, pixels, 6, blur, 0.5);
        glowBlur = blur;
      }
      const breath = 0.5 - 0.5 * Math.cos((2 * Math.PI * time) / breathMs);
      const grow = 1 + 0.04 * g * breath;
      context.save();
      context.globalAlpha = Math.min(1, g * (0.62 + 0.28 * breath));
      context.translate(centre, centre);
      context.rotate((2 * Math.PI * time) / glowTurnMs);
      context.scale(grow, grow);
      context.drawImage(glow, -centre, -centre, box, box);
      context.restore();
    }
    const from = dialAngle(Math.min(n, neutralPosition(bipolar)));
    const to = dialAngle(Math.max(n, neutralPosition(bipolar)));
    if (to - from > 0.05) {
      context.save();
      context.beginPath();
      context.arc(centre, centre, radius + 4, canvasAngle(from), canvasAngle(to));
      context.arc(centre, centre, radius - 4, canvasAngle(to), canvasAngle(from), true);
      context.closePath();
      context.clip();
      context.translate(centre, centre);
      context.rotate((2 * Math.PI * time) / gradientTurnMs);
      context.drawImage(gradientRing, -centre, -centre, box, box);
      context.restore();
    }
    const angle = canvasAngle(dialAngle(n));
    context.strokeStyle = cssColour("--ink", "#e8eaeb");
    context.lineWidth = 2;
    context.beginPath();
    context.moveTo(centre + (radius - 8) * Math.cos(angle), centre + (radius - 8) * Math.sin(angle));
    context.lineTo(centre + (radius + 5) * Math.cos(angle), centre + (radius + 5) * Math.sin(angle));
    context.stroke();
    return g > 0;
  }

  // One frame now; further ones while the ring is lit, moving and can be seen.
  const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
  const glowMoves = () => !reducedMotion.matches && !document.body.classList.contains("viz-off");
  const stillAt = started + breathMs / 2; // at a full breath
  const glowLoop = pacedLoop((now) => paintLive(glowMoves() ? now : stillAt) && glowMoves() && shown(), frameMs);
  const draw = glowLoop.run;
  reducedMotion.addEventListener("change", () => draw());
  document.addEventListener("kavro:viz", () => draw());

  const render = () => {
    value.textContent = macroValueText(parameters);
    markParameterIndex(hit, parameters.macro.state);
    describeSlider(host, parameters.macro, value.textContent);
    draw();
  };

  shown = watchShown(frame, (now) => (now ? draw() : glowLoop.stop()), { initially: true });
  document.addEventListener("kavro:accent", (event) => {
    colours = event.detail.ring;
    paintStill();
    draw();
  });
  for (const type of ["kavro:theme", "kavro:scale"]) document.addEventListener(type, () => { paintStill(); draw(); });

  bindMacroDrag(target, parameters, host);
  parameters.macro.onChange(render);
  parameters.polarity.onChange(render);
  registerControl(parameters.macro.id, parameters.macro.state, render);
  paintStill();
  render();
}
