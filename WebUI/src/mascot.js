// The mascot: a pixel-art insect whose shape follows the main parameters and whose mood follows the
// sound, flying through the header's habitat in Pro and hovering on Easy's stage. Each view is a
// small canvas over a night scene painted once into an offscreen layer; sprites are painted once
// per feature combination, mood and facing, and scaled up cell for cell. A view draws on a slow
// timer (flight and hovering need no more) and only while it can be seen; with reduced motion it
// draws still frames when something changes, and there is no explosion, greeting or flight.
import { accentColours } from "./accent.js";
import { pacedLoop, sharedFramesRunning } from "./frames.js";
import { currentScale } from "./layout.js";
import { effectiveNorm } from "./modulation.js";
import { relaySlider } from "./modulationreader.js";
import {
  eyesFor, explodesOnFeedback, featuresFrom, mascotPalette, mood, roles, spriteCells, spriteHeight, spriteWidth,
} from "./mascotsprite.js";
import { currentTheme } from "./theme.js";

const blinkEveryMs = 4300;
const blinkMs = 150;
const greetAfterMs = 600;
const greetMs = 1100;
const flightLoopMs = 14_000;
const facingEveryMs = 120;
const explosion = { dustMs: 320, popInMs: 1500, doneMs: 1800 };
const feedbackGuardMs = 1200;
const spritePixelsPerCell = 4;

let palette = mascotPalette("dark", accentColours("lavender", "dark"));
let paletteVersion = 0;
const spriteCache = new Map();

// One sprite painted at `spritePixelsPerCell` pixels a cell, cached by what it shows and the palette.
function spriteImage(kind, features) {
  const key = `${paletteVersion}|${kind}|${JSON.stringify(features)}`;
  let image = spriteCache.get(key);
  if (!image) {
    if (spriteCache.size > 64) spriteCache.clear();
    image = document.createElement("canvas");
    image.width = spriteWidth * spritePixelsPerCell;
    image.height = spriteHeight * spritePixelsPerCell;
    const context = image.getContext("2d");
    const cells = spriteCells(kind, features);
    for (let i = 0; i < cells.length; ++i) {
      if (cells[i] === 0) continue;
      context.fillStyle = palette[roles[cells[i] - 1]];
      context.fillRect((i % spriteWidth) * spritePixelsPerCell, Math.floor(i / spriteWidth) * spritePixelsPerCell, spritePixelsPerCell, spritePixelsPerCell);
    }
    spriteCache.set(key, image);
  }
  return image;
}

/** The sprite painter for Settings and the tour: a new canvas showing the sprite ("front", "puff", "dust"). */
export function mSprite(kind, features) {
  const source = spriteImage(kind, features);
  const canvas = document.createElement("canvas");
  canvas.width = source.width;
  canvas.height = source.height;
  canvas.className = "mascot-sprite";
  canvas.getContext("2d").drawImage(source, 0, 0);
  return canvas;
}

// The night behind the mascot: sky, a moon, a few stars, reeds and a line of water.
function paintScene(context, width, height, ink) {
  context.fillStyle = ink.screen;
  context.fillRect(0, 0, width, height);
  context.fillStyle = ink.faint;
  for (let i = 0; i < 14; ++i) context.fillRect(((i * 37) % 97) / 97 * width, ((i * 53) % 61) / 61 * height * 0.55, 1, 1);
  context.beginPath();
  context.arc(width * 0.82, height * 0.22, Math.min(width, height) * 0.09, 0, 2 * Math.PI);
  context.fill();
  context.strokeStyle = ink.line;
  context.lineWidth = 1;
  context.beginPath();
  context.moveTo(0, height - 4.5);
  context.lineTo(width, height - 4.5);
  for (let i = 0; i < 9; ++i) {
    const x = 4 + ((i * 29) % 23) / 23 * width * 0.25 + (i > 4 ? width * 0.7 : 0);
    context.moveTo(x, height - 4);
    context.quadraticCurveTo(x + 2, height - 12, x + 1 + (i % 3), height - 14 - (i % 4) * 3);
  }
  context.stroke();
}

function startView({ host, canvas, spriteSize, flying, active = () => true }) {
  const scene = document.createElement("canvas");
  const context = canvas.getContext("2d");
  let width = 0;
  let height = 0;
  let pixels = 1;
  let visible = false;
  let lastDrawn = "";

  function refit() {
    width = host.clientWidth;
    height = host.clientHeight;
    pixels = Math.max(1, (window.devicePixelRatio || 1) * currentScale());
    canvas.width = scene.width = Math.round(width * pixels);
    canvas.height = scene.height = Math.round(height * pixels);
    const style = getComputedStyle(host);
    const sceneContext = scene.getContext("2d");
    sceneContext.setTransform(pixels, 0, 0, pixels, 0, 0);
    paintScene(sceneContext, width, height, {
      screen: style.getPropertyValue("--screen").trim() || "#070809",
      faint: style.getPropertyValue("--line2").trim() || "#262b32",
      line: style.getPropertyValue("--line").trim() || "#1c2026",
    });
    lastDrawn = "";
    lastBox = null;
  }

  // Where the sprite is at `now`: flying a loop through the habitat, or hovering in the middle.
  function placement(now, motion) {
    const [w, h] = spriteSize;
    if (!motion) return { x: (width - w) / 2, y: (height - h) / 2, side: false, mirrored: false };
    if (flying) {
      const phase = (now % flightLoopMs) / flightLoopMs;
      const turnPhase = (Math.floor(now / facingEveryMs) * facingEveryMs % flightLoopMs) / flightLoopMs;
      const side = (turnPhase >= 0.43 && turnPhase < 0.53) || turnPhase >= 0.91;
      const angle = 2 * Math.PI * phase;
      return {
        x: (width - w) / 2 + ((width - w) / 2) * Math.sin(angle),
        y: (height - h) / 2 + Math.min(6, (height - h) / 2 + 4) * Math.sin(2 * angle),
        side,
        mirrored: Math.cos(angle) < 0,
      };
    }
    return { x: (width - w) / 2, y: (height - h) / 2 + 3 * Math.sin((2 * Math.PI * now) / 2000), side: false, mirrored: false };
  }

  // The square the sprite was last drawn in (device pixels), restored from the scene when it moves.
  let lastBox = null;

  function restore(box) {
    const [x, y, w, h] = box;
    context.drawImage(scene, x, y, w, h, x, y, w, h);
  }

  function draw(now, look) {
    if (width === 0) refit();
    if (canvas.width === 0 || canvas.height === 0) return;
    const motion = !look.reduced;
    const place = placement(now, motion);
    let { x, y } = place;
    if (motion && look.mood === "panic") {
      x += Math.random() * 2 - 1;
      y += Math.random() * 2 - 1;
    } else if (motion && look.mood === "party") {
      y -= Math.abs(4 * Math.sin((2 * Math.PI * now) / 420));
    }
    // Whole device pixels: a move smaller than one draws nothing.
    const left = Math.round(x * pixels);
    const top = Math.round(y * pixels);
    const kind = look.kind === "front" && place.side ? "side" : look.kind;
    const mirrored = place.mirrored && kind === "side";
    const key = `${kind}|${JSON.stringify(look.features)}|${paletteVersion}|${left}|${top}|${mirrored}|${look.grow}`;
    if (key === lastDrawn) return;
    const [w, h] = spriteSize.map((length) => Math.round(length * pixels));
    // A grown sprite reaches past its square by half its growth on each side.
    const reach = Math.ceil((Math.max(1, look.grow) - 1) * Math.max(w, h) / 2);
    const box = [Math.max(0, left - reach), Math.max(0, top - reach), w + 2 * reach, h + 2 * reach];
    context.setTransform(1, 0, 0, 1, 0, 0);
    if (lastDrawn === "" || lastDrawn === "empty" || !lastBox) context.drawImage(scene, 0, 0);
    else restore(lastBox);
    restore(box);
    lastDrawn = key;
    lastBox = box;
    context.imageSmoothingEnabled = false;
    context.translate(left + w / 2, top + h / 2);
    if (mirrored) context.scale(-1, 1);
    context.scale(look.grow, look.grow);
    context.drawImage(spriteImage(kind, look.features), -w / 2, -h / 2, w, h);
  }

  new IntersectionObserver((entries) => {
    visible = entries.some((entry) => entry.isIntersecting);
    view.onVisibility?.();
  }).observe(host);
  new ResizeObserver(() => {
    width = 0;
    view.onVisibility?.();
  }).observe(host);

  // A view whose mascot is elsewhere (the habitat in Easy) shows its scene alone.
  function drawEmpty() {
    if (width === 0) refit();
    if (lastDrawn === "empty" || canvas.width === 0 || canvas.height === 0) return;
    lastDrawn = "empty";
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.drawImage(scene, 0, 0);
  }

  const view = {
    draw,
    drawEmpty,
    refit,
    visible: () => visible && !document.hidden,
    shown: () => visible && !document.hidden && active(),
    onVisibility: null,
  };
  return view;
}

/**
 * Starts the mascot in the habitat (Pro, flying) and on Easy's stage (hovering); `audio()` gives the
 * latest sound values. Returns { update() (after each "viz" event), explode() }.
 */
export function startMascot({ habitat, stage, activity }) {
  const habitatCanvas = habitat.querySelector("canvas");
  const stageCanvas = document.createElement("canvas");
  stageCanvas.className = "mascot-stage";
  stage.append(stageCanvas);
  const views = [
    // The tour hides the habitat's mascot: its own flies over the page meanwhile.
    startView({
      host: habitat, canvas: habitatCanvas, spriteSize: [42, 46], flying: true,
      active: () => document.body.classList.contains("mode-pro") && !document.body.classList.contains("touring"),
    }),
    startView({ host: stage, canvas: stageCanvas, spriteSize: [96, 106], flying: false }),
  ];
  const reducedQuery = matchMedia("(prefers-reduced-motion: reduce)");
  const feedback = relaySlider("fbAmount");

  let currentMood = "calm";
  let blinking = false;
  let greeting = false;
  let explosionKind = null;
  let grow = 1;
  let lastExplosion = -Infinity;
  let lastFeedback = effectiveNorm("fbAmount");
  let blinkTimer = null;
  const explosionTimers = [];

  const reduced = () => reducedQuery.matches;
  const anyShown = () => views.some((view) => view.shown());

  function look() {
    const values = { cut: effectiveNorm("cutoff"), wid: effectiveNorm("width"), reso: effectiveNorm("resonance"), amt: effectiveNorm("amount"), fb: effectiveNorm("fbAmount") };
    return {
      kind: explosionKind ?? "front",
      features: featuresFrom(values, { greeting, eyes: eyesFor(currentMood), blink: blinking }),
      mood: currentMood,
      grow,
      reduced: reduced(),
    };
  }

  function drawAll() {
    const now = performance.now();
    const current = look();
    for (const view of views) if (view.shown()) view.draw(now, current);
  }

  // Each shown view moves on its own slow pace while motion is allowed, its draws riding the
  // bullseye's frames; hidden views and still pictures keep no timer. Frames of their own cost far
  // more than riding ones, so alone the views move at a few steps a second.
  const stepMs = [{ riding: 160, alone: 240 }, { riding: 140, alone: 370 }];
  views.forEach((view, i) => {
    view.moving = false;
    view.loop = pacedLoop((now) => {
      view.draw(now, look());
      return (view.moving = view.shown() && !reduced());
    }, () => stepMs[i][sharedFramesRunning() ? "riding" : "alone"]);
  });
  function runViews() {
    for (const view of views) {
      const wanted = view.shown() && !reduced();
      if (wanted && !view.moving) {
        view.moving = true;
        view.loop.run();
      } else if (!wanted) {
        view.moving = false;
        view.loop.stop();
        if (view.shown()) view.draw(performance.now(), look());
        else if (view.visible()) view.drawEmpty();
      }
    }
    clearTimeout(blinkTimer);
    blinkTimer = anyShown() && !reduced() ? setTimeout(blink, blinkEveryMs) : null;
  }

  function blink() {
    blinking = true;
    drawAll();
    blinkTimer = setTimeout(() => {
      blinking = false;
      drawAll();
      blinkTimer = anyShown() && !reduced() ? setTimeout(blink, blinkEveryMs - blinkMs) : null;
    }, blinkMs);
  }

  function greet() {
    if (reduced()) return;
    setTimeout(() => {
      greeting = true;
      drawAll();
      setTimeout(() => { greeting = false; drawAll(); }, greetMs);
    }, greetAfterMs);
  }

  function explode() {
    if (reduced()) return;
    lastExplosion = performance.now();
    explosionTimers.splice(0).forEach(clearTimeout);
    const at = (ms, change) => explosionTimers.push(setTimeout(() => { change(); drawAll(); }, ms));
    explosionKind = "puff";
    grow = 1;
    drawAll();
    at(explosion.dustMs, () => { explosionKind = "dust"; });
    at(explosion.popInMs, () => { explosionKind = null; grow = 0.3; });
    at(explosion.popInMs + 100, () => { grow = 1.15; });
    at(explosion.popInMs + 200, () => { grow = 1; });
    at(explosion.doneMs, () => { grow = 1; });
  }

  function recolour(colours) {
    palette = mascotPalette(currentTheme(), colours);
    ++paletteVersion;
    spriteCache.clear();
    views.forEach((view) => view.refit());
    drawAll();
  }

  function parametersChanged() {
    const next = effectiveNorm("fbAmount");
    if (explodesOnFeedback(lastFeedback, next, performance.now(), lastExplosion)) explode();
    lastFeedback = next;
    drawAll();
  }

  for (const view of views) view.onVisibility = runViews;
  document.addEventListener("visibilitychange", () => {
    runViews();
    if (!document.hidden) greet();
  });
  reducedQuery.addEventListener("change", runViews);
  document.addEventListener("kavro:mode", runViews);
  document.addEventListener("kavro:tour", runViews);
  document.addEventListener("kavro:accent", (event) => recolour(event.detail));
  document.addEventListener("kavro:scale", () => { views.forEach((view) => view.refit()); drawAll(); });
  for (const id of ["cutoff", "width", "resonance", "amount", "macro1", "macro2", "macro3"]) relaySlider(id).onChange(parametersChanged);
  feedback.onChange(parametersChanged);

  greet();
  runViews();

  return {
    update(sound) {
      const next = mood({ activity: activity(sound), amt: effectiveNorm("amount"), fb: effectiveNorm("fbAmount"), reso: effectiveNorm("resonance") });
      if (next === currentMood) return;
      currentMood = next;
      // A moving view shows the mood at its next step (moods change with every beat of the music);
      // a still one draws it now.
      if (reduced()) drawAll();
    },
    explode,
  };
}
