// The guided tour: fifteen steps, each spotlighting one region with a popover and a small flying
// mascot. It switches modes and bottom-plate tabs as its steps need (never storing them) and puts
// them back when it closes. It holds the keyboard as "tour" while it runs.
//
//   const tour = initTour({ onClose: () => saveSetting("tourSeen", true), mascot, lang: currentLanguage });
//   tour.start();
import { element, releaseFocus } from "./dom.js";
import { hold } from "./keyfocus.js";
import { currentMode } from "./layout.js";
import { onEscape } from "./pagekeys.js";
import { rectFactor } from "./plugingeometry.js";
import { text } from "./texts.js";
import { mascotMotion, mascotPerch, moveRunning, navigation, popoverPlacement, spotlight, tourSteps } from "./tourlogic.js";

const byId = (id) => document.getElementById(id);
const plugin = () => document.querySelector(".plugin");
const basePose = { size: 1, width: 1, sting: 1, arms: 1, wing: 1, eyes: "normal" };
// The wings beat every 150 ms; the mascot's motion steps with them, and twice as often during a move.
const flapMs = 150;
// The sprite's canvas reaches past the mascot's box by this much (CSS px) for its drop shadow, which
// is painted into it once per sprite: a CSS filter would be redrawn with every step of the motion.
const shadowRoom = 6;
const canvasScale = 2;
const reducedMotion = () => matchMedia("(prefers-reduced-motion: reduce)").matches;

const activeTab = () => document.querySelector(".sec-tab.on")?.dataset.sec ?? null;

function showTab(sec) {
  const tab = document.querySelector(`.sec-tab[data-sec="${sec}"]`);
  if (tab && !tab.classList.contains("on")) tab.click();
}


function buildOverlay() {
  const overlay = byId("tour");
  const spot = element("div", { className: "tour-spot" });
  const title = element("div", { className: "tour-title" });
  const close = element("button", { className: "tour-close", text: text("tourUi.close"), title: text("tourUi.closeTip") });
  close.dataset.title = "tourUi.closeTip";
  const body = element("div", { className: "tour-body" });
  const back = element("button", { className: "tour-back" });
  const counter = element("span", { className: "tour-counter" });
  const next = element("button", { className: "tour-next" });
  const popover = element("div", { className: "tour-pop" }, [
    element("div", { className: "tour-head" }, [title, close]), body,
    element("div", { className: "tour-nav" }, [back, counter, next]),
  ]);
  const sprite = element("canvas", { className: "tour-mascot-sprite" });
  const inner = element("div", { className: "tour-mascot-inner" }, [sprite]);
  const mascot = element("div", { className: "tour-mascot" }, [inner]);
  overlay.append(spot, popover, mascot);
  return { overlay, spot, popover, title, close, body, back, counter, next, mascot, inner, sprite };
}

export function initTour({ onClose, mascot: painter, lang }) {
  const ui = buildOverlay();
  let step = -1;
  let remembered = null;
  let timers = [];
  let ticker = null;
  let flapping = false;
  let beats = 0;
  let lastBeat = -Infinity;
  let move = null;
  let moveStarted = 0;
  let started = 0;

  const running = () => step >= 0;

  function paint(kind, features) {
    const source = painter?.sprite(kind, features);
    const canvas = ui.sprite;
    const box = ui.mascot.offsetWidth || 48;
    const height = ui.mascot.offsetHeight || 53;
    const size = [(box + 2 * shadowRoom) * canvasScale, (height + 2 * shadowRoom) * canvasScale];
    if (canvas.width !== size[0] || canvas.height !== size[1]) [canvas.width, canvas.height] = size;
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, canvas.width, canvas.height);
    if (!source) return;
    context.imageSmoothingEnabled = false;
    Object.assign(context, { shadowColor: "rgba(0, 0, 0, 0.45)", shadowOffsetY: 3 * canvasScale, shadowBlur: 3 * canvasScale });
    context.drawImage(source, shadowRoom * canvasScale, shadowRoom * canvasScale, box * canvasScale, height * canvasScale);
  }

  // One step of the mascot's life: the wing beat (on every 150 ms), the bob and the move.
  function tick() {
    const now = performance.now();
    if (flapping && now - lastBeat > flapMs * 0.75) {
      lastBeat = now;
      beats += 1;
      paint("front", { ...basePose, wing: beats % 2 ? Math.min(4, basePose.wing + 1) : basePose.wing, blink: beats % 9 === 0 });
    }
    const { bob, transform } = mascotMotion(move, now - started, now - moveStarted);
    ui.mascot.style.translate = `0 ${bob}px`;
    ui.inner.style.transform = transform;
    ticker = document.hidden ? null : setTimeout(tick, moveRunning(move, now - moveStarted) ? flapMs / 2 : flapMs);
  }

  function startMove(name) {
    move = name;
    moveStarted = performance.now();
  }

  function stopMascot() {
    for (const timer of timers) clearTimeout(timer);
    timers = [];
    clearTimeout(ticker);
    ticker = null;
    flapping = false;
    move = null;
    ui.inner.classList.remove("puffed");
    ui.inner.style.transform = "";
    ui.mascot.style.translate = "";
  }

  function boom() {
    flapping = true;
    const after = (ms, action) => timers.push(setTimeout(action, ms));
    after(600, () => {
      flapping = false;
      ui.inner.classList.add("puffed");
      paint("puff", basePose);
      after(300, () => {
        paint("dust", basePose);
        after(820, () => {
          ui.inner.classList.remove("puffed");
          paint("front", basePose);
          startMove("pop");
          after(1120, () => { flapping = true; });
        });
      });
    });
  }

  function showMascot(name) {
    stopMascot();
    paint("front", basePose);
    if (reducedMotion()) return;
    beats = 0;
    if (name === "boom") boom();
    else if (name) {
      startMove(name);
      flapping = true;
    }
    tick(); // the bob goes on throughout
  }

  function position() {
    if (!running()) return;
    const target = document.querySelector(tourSteps[step].selector);
    if (!target) return; // everything stays where it was
    const zoom = rectFactor();
    const area = plugin().getBoundingClientRect();
    const rect = target.getBoundingClientRect();
    const h = spotlight({
      left: (rect.left - area.left) / zoom, top: (rect.top - area.top) / zoom,
      width: rect.width / zoom, height: rect.height / zoom,
    });
    const size = { W: plugin().offsetWidth, H: plugin().offsetHeight, pw: ui.popover.offsetWidth, ph: ui.popover.offsetHeight };
    Object.assign(ui.spot.style, { left: `${h.left}px`, top: `${h.top}px`, width: `${h.right - h.left}px`, height: `${h.bottom - h.top}px` });
    const { x, y } = popoverPlacement(h, tourSteps[step].side, size);
    Object.assign(ui.popover.style, { left: `${x}px`, top: `${y}px` });
    const perch = mascotPerch(h, tourSteps[step].side, size);
    Object.assign(ui.mascot.style, { left: `${perch.x}px`, top: `${perch.y}px` });
    ui.mascot.classList.toggle("faces-left", perch.facesLeft);
  }

  function render() {
    const { mode, tab, move } = tourSteps[step];
    if (currentMode() !== mode) window.__applyMode?.(mode, false);
    if (tab) showTab(tab);
    const language = lang();
    ui.title.textContent = text(`tour.${step + 1}.title`, language);
    ui.body.textContent = text(`tour.${step + 1}.body`, language);
    ui.counter.textContent = `${step + 1} / ${tourSteps.length}`;
    const keys = navigation(step, tourSteps.length);
    ui.back.textContent = text(keys.back, language);
    ui.next.textContent = text(keys.next, language);
    showMascot(move);
    requestAnimationFrame(position);
  }

  function close() {
    if (!running()) return;
    step = -1;
    stopMascot();
    releaseFocus(ui.overlay);
    ui.overlay.hidden = true;
    document.body.classList.remove("touring");
    document.dispatchEvent(new CustomEvent("kavro:tour", { detail: false }));
    hold("tour", false);
    if (currentMode() !== remembered.mode) window.__applyMode?.(remembered.mode, false);
    if (remembered.tab) showTab(remembered.tab);
    onClose?.();
  }

  function start() {
    if (running()) return;
    started = performance.now();
    remembered = { mode: currentMode(), tab: activeTab() };
    window.__mapFlower?.exitMap();
    step = 0;
    document.body.classList.add("touring"); // hides the header's resident mascot
    document.dispatchEvent(new CustomEvent("kavro:tour", { detail: true }));
    ui.overlay.hidden = false;
    hold("tour", true);
    render();
  }

  ui.back.addEventListener("click", () => {
    if (step === 0) close();
    else { step -= 1; render(); }
  });
  ui.next.addEventListener("click", () => {
    if (step === tourSteps.length - 1) close();
    else { step += 1; render(); }
  });
  ui.close.addEventListener("click", close);
  // A hidden page moves nothing; the mascot's clock resumes where it is when shown again.
  document.addEventListener("visibilitychange", () => {
    if (running() && !document.hidden && ticker === null && !reducedMotion()) tick();
  });
  onEscape(close);
  window.addEventListener("resize", () => requestAnimationFrame(position));
  new ResizeObserver(() => requestAnimationFrame(position)).observe(plugin());

  return { start, isRunning: running };
}
