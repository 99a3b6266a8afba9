// The bullseye's frames in Chromium against the real editor: at most 20 a second while it moves,
// none with reduced motion (following the media query as it changes) and none while it is off.
// Frames are counted where they are drawn (the canvas being cleared) and where they are asked for.
// While the page is hidden no animation of the page runs at all.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, endLiveSession, makeHome, openLiveSession, openSession, removeHome, sleep } from "./harness.mjs";

async function openPage(settings) {
  const home = await makeHome({ "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true, ...settings }) });
  const session = await openSession({ home });
  session.removeOwnHome = () => removeHome(home);
  await session.ready;
  await session.waitFor(() => session.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive", timeoutMs: 10_000 });
  // Frames are counted in a window that has stopped following the page's first size requests.
  await session.windowSettled();
  // The Macro 1 ring moves only away from neutral: keep it still, so every frame asked for is the bullseye's.
  await session.control("setParameter", { param: "macro1", value: 0 });
  await session.page.evaluate(() => {
    const counts = { drawn: 0, requested: 0 };
    window.__frameCounts = counts;
    const clearRect = CanvasRenderingContext2D.prototype.clearRect;
    CanvasRenderingContext2D.prototype.clearRect = function (...args) {
      if (this.canvas.id === "vizCanvas") ++counts.drawn;
      return clearRect.apply(this, args);
    };
    const requestAnimationFrame = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => {
      ++counts.requested;
      return requestAnimationFrame(callback);
    };
  });
  return session;
}

// The counts over about a second, with the page's own measure of how long it was: the round trips
// that start and end it can stretch it on a loaded machine.
async function framesOverOneSecond(session) {
  await session.page.evaluate(() => Object.assign(window.__frameCounts, { drawn: 0, requested: 0, since: performance.now() }));
  await sleep(1000);
  return session.page.evaluate(() => {
    const { drawn, requested, since } = window.__frameCounts;
    return { drawn, requested, seconds: (performance.now() - since) / 1000 };
  });
}

const frameCounts = ({ drawn, requested }) => ({ drawn, requested });

async function closePage(session) {
  await session?.close();
  await session?.removeOwnHome();
}

let session;

before(async () => { session = await openPage({}); });
after(() => closePage(session));
afterEach(() => {
  assert.deepEqual({ pageErrors: session.pageErrors.splice(0), protocolErrors: session.protocolErrors.splice(0) },
    { pageErrors: [], protocolErrors: [] });
});

test("the bullseye draws at most 20 frames a second, and none with reduced motion until motion is allowed again", async () => {
  const moving = await framesOverOneSecond(session);
  assert.ok(moving.drawn >= 10 * moving.seconds && moving.drawn <= 20 * moving.seconds + 1,
    `${moving.drawn} frames drawn in ${moving.seconds.toFixed(3)} s while moving`);

  await session.page.emulateMedia({ reducedMotion: "reduce" });
  await sleep(200);
  const still = await framesOverOneSecond(session);
  assert.deepEqual(frameCounts(still), { drawn: 0, requested: 0 }, "a still picture asks for no frames");

  // A parameter change redraws the still picture once.
  await session.control("setParameter", { param: "resonance", value: 5 });
  await session.waitFor(() => session.page.evaluate(() => window.__frameCounts.drawn > 0), { what: "the still picture redrawn" });
  assert.deepEqual(frameCounts(await framesOverOneSecond(session)), { drawn: 0, requested: 0 }, "and asks for no more");

  await session.page.emulateMedia({ reducedMotion: "no-preference" });
  const again = await framesOverOneSecond(session);
  assert.ok(again.drawn >= 10, `${again.drawn} frames drawn in a second once motion is allowed`);
});

test("switched off, the bullseye shows DISPLAY OFF and asks for no frames", async () => {
  const off = await openPage({ bullseye: false });
  try {
    const shown = await off.page.evaluate(() => ({
      canvas: getComputedStyle(document.getElementById("vizCanvas")).display,
      text: document.getElementById("vizOff").hidden ? "" : document.getElementById("vizOff").textContent,
    }));
    assert.deepEqual(shown, { canvas: "none", text: "DISPLAY OFF" });
    assert.deepEqual(frameCounts(await framesOverOneSecond(off)), { drawn: 0, requested: 0 });

    // Nothing follows the sound closely in Pro now; Easy's meters do, ten times a second, and the page
    // says so each time.
    await off.page.evaluate(() => {
      window.__paces = [];
      const backend = window.__JUCE__.backend;
      const emitEvent = backend.emitEvent.bind(backend);
      backend.emitEvent = (eventId, payload) => {
        if (eventId === "vizPace") window.__paces.push(payload.everyMs);
        return emitEvent(eventId, payload);
      };
    });
    for (const [mode, everyMs] of [["easy", 100], ["pro", 0]]) {
      await clickAt(off.page, "#modeToggle");
      await off.waitFor(() => off.page.evaluate((expected) => window.__paces.at(-1) === expected, everyMs), { what: `a pace of ${everyMs} ms in ${mode}` });
    }
  } finally {
    await closePage(off);
  }
});

// Runs in the page before its scripts: counts the frame and timer callbacks that run, where each was
// asked for, which canvases are drawn, and the callbacks that draw.
function countCallbacks() {
  const tally = {};
  const reset = () => Object.assign(tally, { frames: 0, timers: 0, drawingCallbacks: 0, drew: {}, meterChanges: 0, askedFrom: {} });
  reset();
  window.__callbacks = { tally, reset };
  let running = null;
  for (const method of ["clearRect", "fillRect", "drawImage", "putImageData", "fill", "stroke"]) {
    const draw = CanvasRenderingContext2D.prototype[method];
    CanvasRenderingContext2D.prototype[method] = function (...args) {
      const name = this.canvas.isConnected ? this.canvas.id || this.canvas.className : "offscreen";
      tally.drew[name] = (tally.drew[name] ?? 0) + 1;
      if (running) running.drew = true;
      return draw.apply(this, args);
    };
  }
  const counted = (kind, callback) => {
    if (typeof callback !== "function") return callback;
    const askedFrom = new Error().stack.split("\n")[3]?.trim() ?? "?";
    return function (...args) {
      ++tally[kind];
      tally.askedFrom[askedFrom] = (tally.askedFrom[askedFrom] ?? 0) + 1;
      const outer = running;
      running = { drew: false };
      try {
        return callback.apply(this, args);
      } finally {
        if (running.drew) ++tally.drawingCallbacks;
        running = outer;
      }
    };
  };
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => requestFrame(counted("frames", callback));
  const timeout = window.setTimeout.bind(window);
  window.setTimeout = (callback, ...rest) => timeout(counted("timers", callback), ...rest);
  const interval = window.setInterval.bind(window);
  window.setInterval = (callback, ...rest) => interval(counted("timers", callback), ...rest);
  document.addEventListener("DOMContentLoaded", () => new MutationObserver((changes) => { tally.meterChanges += changes.length; })
    .observe(document.querySelector(".meters"), { subtree: true, attributes: true }));
}

test("while the page is hidden no frame or timer of the page runs, and every animation resumes when it is shown", async () => {
  const live = await openLiveSession({ "ui-settings.json": JSON.stringify({ mode: "easy", tourSeen: true }) },
    { pageScript: countCallbacks });
  try {
    const { page } = live;
    // The Macro 1 ring glows away from neutral; the demo signal moves the bullseye, the meters and the mascot.
    await live.control("setParameter", { param: "macro1", value: 0.75 });
    // The boot's one check, 3 s after load, that the script started is no animation: let it pass.
    await live.waitFor(() => page.evaluate(() => performance.now() > performance.getEntriesByType("navigation")[0].loadEventEnd + 3500),
      { what: "the boot check passed", timeoutMs: 10_000 });
    const overOneSecond = async () => {
      await page.evaluate(() => window.__callbacks.reset());
      await sleep(1000);
      return page.evaluate(() => structuredClone(window.__callbacks.tally));
    };
    const setHidden = (hidden) => page.evaluate((hidden) => {
      if (hidden) {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      } else {
        delete document.hidden;
        delete document.visibilityState;
      }
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    const animations = (tally) => ({
      bullseye: tally.drew.vizCanvas > 0, mascot: tally.drew["mascot-stage"] > 0, macroRing: tally.drew["ring-live"] > 0, meters: tally.meterChanges > 0,
    });
    const allRunning = { bullseye: true, mascot: true, macroRing: true, meters: true };

    assert.deepEqual(animations(await overOneSecond()), allRunning, "everything moves while the page is shown");
    await setHidden(true);
    // A frame already under way may finish.
    await sleep(250);
    const hidden = await overOneSecond();
    assert.deepEqual({ frames: hidden.frames, timers: hidden.timers, drawingCallbacks: hidden.drawingCallbacks, drew: hidden.drew, meterChanges: hidden.meterChanges },
      { frames: 0, timers: 0, drawingCallbacks: 0, drew: {}, meterChanges: 0 }, `callbacks run while hidden, by where they were asked for: ${JSON.stringify(hidden.askedFrom)}`);
    await setHidden(false);
    assert.deepEqual(animations(await overOneSecond()), allRunning, "everything moves again once the page is shown");
  } finally {
    await endLiveSession(live);
  }
});
