// The bullseye: the body of rings, its bolts and grains over a lens grid, in one canvas. Drawn the
// cheap way for a software-rendered web view, where painting costs far more than script: the grid
// and the outer ring live in an offscreen layer that is repainted only when the resonance, the size
// or the colours change; each frame clears and redraws only the square that held moving things in
// this or the previous frame; frames come at most 20 a second while sound or bolts move it, 10
// while only grains sparkle, and while only the slow drift moves no faster than it needs to move
// half a pixel; nothing is drawn or requested while the canvas is off, hidden or out of view. With
// reduced motion single still frames follow the parameters.
import { watchShown } from "./dom.js";
import { drawWaiting } from "./frames.js";
import { currentScale } from "./layout.js";
import { relayChoice, relaySlider, relayToggle } from "./modulationreader.js";
import {
  ambientFrameMs, bodyGeometry, boltRate, clockSpeed, decayedPop, filterTypes, frameMs, grainAmount, mainGrainTarget,
  maxMainGrains, modulatedAmount, popAfterHit, popScale, quietFrameMs, ringCount, rings, spiralGrains,
} from "./vizmodel.js";
import { waveValue } from "./waveshapes.js";

const maxSize = 340;
// A frame is asked for this much before it is due, between two refreshes of a 60 Hz display, and
// one that comes no earlier than that is drawn: a frame asked for and not drawn costs the page as
// much as a drawn one.
const frameSlackMs = 8;
const maxDt = 0.05;
const maxParticles = 200;
const maxBolts = 18;
const maxBoltSegments = 40;
const gridLines = 9;
const gridSamples = 24;

const random = (from, to) => from + Math.random() * (to - from);

function parseColour(text, fallback) {
  const hex = /^#([0-9a-f]{6})$/i.exec(text.trim());
  if (!hex) return fallback;
  const value = Number.parseInt(hex[1], 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

/**
 * Starts the bullseye in `canvas` inside `box`; `offText` shows while it is switched off. `effective`
 * gives a parameter's effective normalised value; `audio()` the latest sound values.
 */
export function startBullseye({ box, canvas, offText, effective, audio }) {
  const parameters = {
    filterType: relayChoice("filterType"),
    noiseType: relayChoice("noiseType"),
    lfos: [["lfoDepth", "lfoToAmount", "lfoWave", "lfoRateHz"], ["lfo2Depth", "lfo2ToAmount", "lfo2Wave", "lfo2RateHz"]]
      .map(([depth, toAmount, wave, rate]) => ({
        depth: relaySlider(depth), toAmount: relaySlider(toAmount), wave: relayChoice(wave), rate: relaySlider(rate),
      })),
    grEnable: relayToggle("grEnable"),
    grMix: relaySlider("grMix"),
    grFeedback: relaySlider("grFeedback"),
  };

  const context = canvas.getContext("2d");
  const still = document.createElement("canvas");
  let stillKey = "";
  let size = 0;
  let pixels = 1;
  let colours = { grid: "rgba(28,32,38,.38)", ring: "#262b32", line: "#d2d8dc", accent: [169, 143, 214], negative: "#bcd68f", highlight: [255, 255, 255] };

  let on = true;
  let shown = () => !document.hidden; // until the view is watched, below
  const reducedQuery = matchMedia("(prefers-reduced-motion: reduce)");
  let reduced = reducedQuery.matches;
  let timer = null;
  let frameRequest = 0;
  let lastFrame = null;
  let pop = 0;
  const clocks = [0, 0];
  let boltCredit = 0;
  // The square (display pixels, canvas coordinates) the previous frame drew moving things into.
  let lastDirty = null;

  // Pools, reused: dead entries are swapped out in place.
  const particles = Array.from({ length: maxParticles }, () => ({ x: 0, y: 0, vx: 0, vy: 0, size: 0, brightness: 0, age: 0, life: 1, main: false, colour: "" }));
  let particleCount = 0;
  let mainCount = 0;
  const bolts = Array.from({ length: maxBolts }, () => ({ points: new Float32Array(maxBoltSegments * 5), segments: 0, depth: 1, age: 0, life: 1, box: [0, 0, 0, 0] }));
  let boltCount = 0;

  const wanted = () => on && shown() && size > 0;

  function readColours() {
    const style = getComputedStyle(box);
    const token = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    const white = document.body.classList.contains("white");
    colours = {
      grid: token("--viz-grid", colours.grid),
      ring: token("--viz-ring", colours.ring),
      line: token("--viz-grain", colours.line),
      accent: parseColour(token("--accent", ""), colours.accent),
      negative: token("--accent-neg", colours.negative),
      highlight: white ? [26, 26, 26] : [255, 255, 255],
    };
    stillKey = "";
  }

  // The accent mixed towards the highlight for bright grains, in ten steps so the strings repeat.
  const grainColours = new Map();
  function grainColour(brightness) {
    const step = Math.round(Math.max(0, brightness - 1) * 0.6 * 10);
    if (!grainColours.has(step)) {
      const t = step / 10;
      const [r, g, b] = colours.accent.map((channel, i) => Math.round(channel + (colours.highlight[i] - channel) * t));
      grainColours.set(step, `rgb(${r},${g},${b})`);
    }
    return grainColours.get(step);
  }

  function refit() {
    const next = Math.min(maxSize, box.clientWidth, box.clientHeight);
    // The stage's zoom is taken from the applied scale: engines disagree on zoomed rectangles.
    const nextPixels = Math.max(1, (window.devicePixelRatio || 1) * currentScale());
    if (next === size && nextPixels === pixels) return;
    size = next > 0 ? next : 0;
    pixels = nextPixels;
    canvas.style.width = canvas.style.height = `${size}px`;
    canvas.width = canvas.height = Math.round(size * pixels);
    stillKey = "";
    lastDirty = null;
  }

  // --------------------------------------------------------------------- reading the parameters
  function readState() {
    const typeIndex = parameters.filterType.index();
    const noiseIndex = parameters.noiseType.index();
    const lfos = parameters.lfos.map((lfo) => {
      const waves = lfo.wave.choices();
      return {
        depth: lfo.depth.normalised(),
        toAmount: Number(lfo.toAmount.plain()) || 0,
        waveName: waves[lfo.wave.index()] ?? "Sine",
        rate: lfo.rate.normalised(),
      };
    });
    return {
      cut: effective("cutoff"),
      reso: effective("resonance"),
      amt: effective("amount"),
      wid: effective("width"),
      type: typeIndex < 0 ? filterTypes.bandpass : typeIndex,
      noise: Math.max(0, noiseIndex),
      lfos,
      granular: parameters.grEnable.on() && Number(parameters.grMix.plain()) > 0.01,
      grMix: Number(parameters.grMix.plain()) || 0,
      grFeedback: Number(parameters.grFeedback.plain()) || 0,
    };
  }

  // --------------------------------------------------------------------- the still layer
  function paintStill(reso) {
    const key = `${size}|${pixels}|${reso.toFixed(3)}|${colours.grid}|${colours.ring}`;
    if (key === stillKey) return;
    stillKey = key;
    still.width = still.height = canvas.width;
    const c = still.getContext("2d");
    c.setTransform(pixels, 0, 0, pixels, 0, 0);
    c.clearRect(0, 0, size, size);
    const half = size / 2;
    const well = 0.14 + 0.28 * reso;
    const lens = (x, y) => {
      const dx = (x - half) / half;
      const dy = (y - half) / half;
      const pull = 1 - well * 0.5 * Math.exp(-2.2 * (dx * dx + dy * dy));
      return [half + dx * half * pull, half + dy * half * pull];
    };
    c.strokeStyle = colours.grid;
    c.lineWidth = 1;
    c.beginPath();
    for (let i = 0; i < gridLines; ++i) {
      const at = (size * i) / (gridLines - 1);
      for (const horizontal of [true, false]) {
        for (let j = 0; j <= gridSamples; ++j) {
          const along = (size * j) / gridSamples;
          const [x, y] = horizontal ? lens(along, at) : lens(at, along);
          if (j === 0) c.moveTo(x, y);
          else c.lineTo(x, y);
        }
      }
    }
    c.stroke();
    c.strokeStyle = colours.ring;
    c.beginPath();
    c.arc(half, half, 0.46 * size, 0, 2 * Math.PI);
    c.stroke();
  }

  // --------------------------------------------------------------------- bolts
  function spawnBolt(geometry) {
    const bolt = bolts[boltCount++];
    const { baseR, xStretch, ySquish } = geometry;
    const angle = random(0, 2 * Math.PI);
    const start = baseR * (0.4 + 0.6 * Math.random());
    let segments = 0;
    let deepest = 1;
    const grow = (x, y, direction, count, step, generation) => {
      for (let s = 0; s < count && segments < maxBoltSegments; ++s) {
        const sharp = Math.random() < 1 / 6 ? 1.8 : 1;
        direction += (Math.random() < 0.5 ? -1 : 1) * (0.4 + 0.9 * Math.random()) * sharp;
        const length = 0.07 * baseR * (0.6 + 0.9 * Math.random());
        const nx = x + Math.cos(direction) * length;
        const ny = y + Math.sin(direction) * length;
        const at = segments++ * 5;
        bolt.points.set([x, y, nx, ny, step + s], at);
        deepest = Math.max(deepest, step + s + 1);
        if (s >= 1 && generation < 2 && Math.random() < 0.3) {
          const turn = (Math.random() < 0.5 ? -1 : 1) * (0.5 + 0.7 * Math.random());
          grow(nx, ny, direction + turn, Math.max(2, count - s - 1), step + s + 1, generation + 1);
        }
        x = nx;
        y = ny;
      }
    };
    grow(Math.cos(angle) * start * xStretch, Math.sin(angle) * start * ySquish, angle + random(-0.7, 0.7), 4 + Math.floor(Math.random() * 4), 0, 0);
    bolt.segments = segments;
    bolt.depth = deepest;
    bolt.age = 0;
    bolt.life = random(0.25, 0.7);
    const b = bolt.box;
    b[0] = b[1] = Infinity;
    b[2] = b[3] = -Infinity;
    for (let i = 0; i < segments; ++i) {
      for (const offset of [0, 2]) {
        const x = bolt.points[i * 5 + offset];
        const y = bolt.points[i * 5 + offset + 1];
        b[0] = Math.min(b[0], x); b[1] = Math.min(b[1], y); b[2] = Math.max(b[2], x); b[3] = Math.max(b[3], y);
      }
    }
  }

  function stepBolts(dt, state, geometry, lfo) {
    for (let i = 0; i < boltCount;) {
      const bolt = bolts[i];
      bolt.age += dt;
      if (bolt.age >= bolt.life) {
        bolts[i] = bolts[--boltCount];
        bolts[boltCount] = bolt;
      } else ++i;
    }
    if (!state.granular || reduced) {
      boltCredit = 0;
      return;
    }
    boltCredit = Math.min(3, boltCredit + boltRate(state.grFeedback, lfo) * dt);
    while (boltCredit >= 1) {
      boltCredit -= 1;
      if (boltCount < maxBolts) spawnBolt(geometry);
    }
  }

  function drawBolts(c, grMix) {
    c.strokeStyle = colours.negative;
    c.lineWidth = 0.6;
    for (let i = 0; i < boltCount; ++i) {
      const bolt = bolts[i];
      const t = bolt.age / bolt.life;
      const grown = Math.min(1, t / 0.35) * bolt.depth;
      const fade = t < 0.35 ? 1 : 1 - (t - 0.35) / 0.65;
      c.globalAlpha = Math.min(0.9, grMix * 0.85 * fade);
      c.beginPath();
      for (let s = 0; s < bolt.segments; ++s) {
        const p = s * 5;
        if (bolt.points[p + 4] >= grown) continue;
        c.moveTo(bolt.points[p], bolt.points[p + 1]);
        c.lineTo(bolt.points[p + 2], bolt.points[p + 3]);
      }
      c.stroke();
    }
  }

  // --------------------------------------------------------------------- grains
  function respawn(particle, main) {
    particle.main = main;
    particle.age = 0;
    particle.vx = particle.vy = 0;
  }

  function spawnMainGrain(geometry, scale) {
    const particle = particles[particleCount++];
    respawn(particle, true);
    const angle = random(0, 2 * Math.PI);
    const radius = geometry.baseR * (0.2 + 0.8 * Math.random()) * scale;
    particle.x = Math.cos(angle) * radius * geometry.xStretch;
    particle.y = Math.sin(angle) * radius * geometry.ySquish;
    particle.size = random(1, 1.6);
    particle.brightness = random(0.55, 1.35);
    particle.life = random(0.35, 0.95);
    particle.colour = grainColour(particle.brightness);
    ++mainCount;
  }

  function burst(x, y) {
    const count = 2 + Math.floor(Math.random() * 3);
    for (let i = 0; i < count && particleCount < maxParticles; ++i) {
      const particle = particles[particleCount++];
      respawn(particle, false);
      const direction = random(0, 2 * Math.PI);
      const speed = random(18, 52);
      particle.x = x;
      particle.y = y;
      particle.vx = Math.cos(direction) * speed;
      particle.vy = Math.sin(direction) * speed;
      particle.size = random(0.4, 0.8);
      particle.brightness = random(0.4, 0.9);
      particle.life = random(0.12, 0.3);
      particle.colour = grainColour(particle.brightness);
    }
  }

  function stepGrains(dt, geometry, g, scale) {
    for (let i = 0; i < particleCount;) {
      const particle = particles[i];
      particle.age += dt;
      particle.x += particle.vx * dt;
      particle.y += particle.vy * dt;
      if (particle.age >= particle.life) {
        particles[i] = particles[--particleCount];
        particles[particleCount] = particle;
        if (particle.main) {
          --mainCount;
          burst(particle.x, particle.y);
        }
      } else ++i;
    }
    const target = mainGrainTarget(g);
    while (mainCount < target && mainCount < maxMainGrains && particleCount < maxParticles) spawnMainGrain(geometry, scale);
  }

  function drawGrains(c, g) {
    for (let i = 0; i < particleCount; ++i) {
      const particle = particles[i];
      const envelope = Math.sin((Math.PI * particle.age) / particle.life);
      const flicker = particle.main ? random(0.6, 1) : 1;
      c.globalAlpha = Math.min(0.95, (0.12 + 0.5 * g) * particle.brightness * envelope * flicker);
      c.fillStyle = particle.colour;
      if (particle.main) {
        c.beginPath();
        c.arc(particle.x, particle.y, particle.size * (0.9 + 0.3 * envelope), 0, 2 * Math.PI);
        c.fill();
      } else {
        const side = particle.size * (0.7 + 0.6 * envelope);
        c.fillRect(particle.x - side / 2, particle.y - side / 2, side, side);
      }
    }
  }

  function drawSpiral(c, g, baseR, geometry) {
    c.fillStyle = grainColour(1);
    for (const dot of spiralGrains(g, baseR)) {
      c.globalAlpha = Math.min(0.95, dot.alpha);
      c.beginPath();
      c.arc(Math.cos(dot.angle) * dot.radius * geometry.xStretch, Math.sin(dot.angle) * dot.radius * geometry.ySquish, 1.2, 0, 2 * Math.PI);
      c.fill();
    }
  }

  // --------------------------------------------------------------------- one frame
  // The square around the centre that this frame's moving things occupy, in display pixels.
  function reach(geometry, scale) {
    let r = (geometry.fit + geometry.baseR * geometry.ySquish) * scale + 2;
    for (let i = 0; i < particleCount; ++i) {
      const particle = particles[i];
      r = Math.max(r, Math.abs(particle.x) + 3, Math.abs(particle.y) + 3);
    }
    for (let i = 0; i < boltCount; ++i) {
      const b = bolts[i].box;
      r = Math.max(r, -b[0] + 1, -b[1] + 1, b[2] + 1, b[3] + 1);
    }
    return Math.min(size / 2, Math.ceil(r));
  }

  function drawFrame(dt) {
    const state = readState();
    const audioNow = audio();
    const motion = !reduced;
    if (motion) {
      state.lfos.forEach((lfo, i) => { clocks[i] += dt * clockSpeed(lfo.rate); });
      pop = decayedPop(pop);
    } else {
      pop = 0;
    }
    const waves = state.lfos.map((lfo, i) => waveValue(lfo.waveName, clocks[i]));
    const modAmt = modulatedAmount(state.amt, state.lfos.map((lfo, i) => ({ toAmount: lfo.toAmount, depth: lfo.depth, wave: waves[i] })));
    const scale = popScale(pop);
    const geometry = bodyGeometry({
      size, cut: state.cut, reso: state.reso, wid: state.wid, modAmt, noise: state.noise, clock1: clocks[0], high: motion ? audioNow.high : 0,
    });
    const g = grainAmount(modAmt, audioNow.high, pop);
    if (motion) {
      stepBolts(dt, state, geometry, waves[0]);
      stepGrains(dt, geometry, g, scale);
    }

    paintStill(state.reso);
    const half = size / 2;
    const r = reach(geometry, scale);
    const dirty = [half - r, half - r, 2 * r, 2 * r];
    const region = lastDirty ? union(dirty, lastDirty) : [0, 0, size, size];
    lastDirty = dirty;

    // Cleared and restored on whole device pixels: a fractional edge would leave a faint seam.
    const left = Math.max(0, Math.floor(region[0] * pixels));
    const top = Math.max(0, Math.floor(region[1] * pixels));
    const width = Math.min(canvas.width, Math.ceil((region[0] + region[2]) * pixels)) - left;
    const height = Math.min(canvas.height, Math.ceil((region[1] + region[3]) * pixels)) - top;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalAlpha = 1;
    context.clearRect(left, top, width, height);
    context.drawImage(still, left, top, width, height, left, top, width, height);

    context.setTransform(pixels, 0, 0, pixels, 0, 0);
    context.translate(half, half);
    context.save();
    context.scale(scale, scale);
    context.strokeStyle = colours.line;
    context.lineWidth = 1 / scale;
    for (const ring of rings(geometry, { reso: state.reso, type: state.type, clock1: clocks[0], audio: motion ? audioNow : { low: 0, mid: 0, high: 0 } })) {
      context.globalAlpha = ring.alpha;
      context.beginPath();
      context.ellipse(0, ring.y, ring.rx, ring.ry, ring.rotation, 0, 2 * Math.PI);
      context.stroke();
    }
    context.restore();
    if (motion) {
      drawBolts(context, state.grMix);
      drawGrains(context, g);
    } else {
      drawSpiral(context, g, geometry.baseR, geometry);
    }
    context.globalAlpha = 1;

    const silent = pop === 0 && Math.max(audioNow.low, audioNow.mid, audioNow.high) < 0.005;
    if (silent && particleCount === 0 && boltCount === 0) return quietFrameMs(geometry, clockSpeed(state.lfos[0].rate));
    return silent && boltCount === 0 ? ambientFrameMs : frameMs;
  }

  function union(a, b) {
    const x = Math.min(a[0], b[0]);
    const y = Math.min(a[1], b[1]);
    return [x, y, Math.max(a[0] + a[2], b[0] + b[2]) - x, Math.max(a[1] + a[3], b[1] + b[3]) - y];
  }

  // --------------------------------------------------------------------- the loop
  function cancel() {
    clearTimeout(timer);
    timer = null;
    cancelAnimationFrame(frameRequest);
    frameRequest = 0;
    lastFrame = null;
  }

  let nextInMs = frameMs;

  function frame() {
    frameRequest = 0;
    if (!wanted()) {
      lastFrame = null;
      return;
    }
    // The clock of the timers, not the frame's timestamp: engines date a frame from its start,
    // up to a display refresh before the callback runs, and a frame taken for early is asked for twice.
    const now = performance.now();
    // A frame that comes early (a display faster than 60 Hz, an early timer) waits for its turn.
    if (lastFrame !== null && now - lastFrame < nextInMs - frameSlackMs) {
      schedule(lastFrame + nextInMs - frameSlackMs - now);
      return;
    }
    const dt = lastFrame === null ? 0 : Math.min(maxDt, (now - lastFrame) / 1000);
    lastFrame = now;
    nextInMs = drawFrame(dt);
    drawWaiting();
    if (!reduced) schedule(now + nextInMs - frameSlackMs - performance.now());
  }

  function schedule(delayMs) {
    clearTimeout(timer);
    timer = setTimeout(requestFrame, Math.max(0, delayMs));
  }

  function requestFrame() {
    timer = null;
    if (frameRequest === 0 && wanted()) frameRequest = requestAnimationFrame(frame);
  }

  // A single frame now (the loop, when it runs, carries on from it).
  function restart() {
    cancel();
    requestFrame();
  }

  function emptyPools() {
    particleCount = mainCount = boltCount = 0;
    boltCredit = 0;
  }

  function setOn(value) {
    on = Boolean(value);
    canvas.hidden = !on;
    offText.hidden = on;
    if (on) restart();
    else {
      cancel();
      emptyPools();
      lastDirty = null;
    }
  }

  // With reduced motion parameter changes redraw the still picture; the loop draws them anyway.
  let stillFrameQueued = false;
  function parameterChanged() {
    if (!reduced || stillFrameQueued) return;
    stillFrameQueued = true;
    queueMicrotask(() => {
      stillFrameQueued = false;
      lastDirty = null;
      restart();
    });
  }
  for (const parameter of [parameters.filterType, parameters.noiseType, parameters.grEnable, parameters.grMix, parameters.grFeedback,
    ...parameters.lfos.flatMap((lfo) => Object.values(lfo))]) parameter.onChange(parameterChanged);
  for (const id of ["cutoff", "resonance", "amount", "width", "macro1", "macro2", "macro3"]) relaySlider(id).onChange(parameterChanged);

  reducedQuery.addEventListener("change", () => {
    reduced = reducedQuery.matches;
    if (reduced) emptyPools();
    lastDirty = null;
    restart();
  });
  shown = watchShown(box, (now) => (now ? restart() : cancel()), { initially: true });
  const refitAndDraw = () => {
    refit();
    lastDirty = null;
    restart();
  };
  new ResizeObserver(refitAndDraw).observe(box);
  document.addEventListener("kavro:scale", refitAndDraw);
  function refreshColours() {
    readColours();
    grainColours.clear();
    lastDirty = null;
    restart();
  }
  for (const type of ["kavro:theme", "kavro:accent"]) document.addEventListener(type, refreshColours);

  readColours();
  refit();
  restart();

  // Only in the measuring build (a build-time constant, so the page's own bundle drops it): frames
  // drawn with both pools full, timed one by one.
  if (typeof BULLSEYE_BENCH !== "undefined" && BULLSEYE_BENCH) {
    window.__bullseyeBench = (frames) => {
      cancel();
      const times = [];
      let full = null;
      for (let i = 0; i < frames; ++i) {
        const state = readState();
        const geometry = bodyGeometry({ size, cut: state.cut, reso: state.reso, wid: state.wid, modAmt: 1, noise: state.noise, clock1: clocks[0], high: 1 });
        while (boltCount < maxBolts) spawnBolt(geometry);
        while (mainCount < maxMainGrains && particleCount < maxParticles) spawnMainGrain(geometry, 1);
        while (particleCount < maxParticles) burst(random(-50, 50), random(-50, 50));
        pop = 1;
        full ??= { particles: particleCount, bolts: boltCount };
        const start = performance.now();
        drawFrame(1 / 30);
        times.push(performance.now() - start);
      }
      restart();
      return { times, rings: ringCount(effective("resonance")), ...full };
    };
  }

  return {
    setOn,
    isOn: () => on,
    // Whether the picture follows the sound right now (reduced motion follows the parameters alone).
    followsSound: () => wanted() && !reduced,
    refreshColours,
    hit(strength) {
      if (!reduced && on) pop = popAfterHit(pop, strength);
    },
  };
}
