// The bullseye's frames in Chromium against the real editor: at most 30 a second while it moves,
// none with reduced motion (following the media query as it changes) and none while it is off.
// Frames are counted where they are drawn (the canvas being cleared) and where they are asked for.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, openSession, removeHome, sleep } from "./harness.mjs";

async function openPage(settings) {
  const home = await makeHome({ "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true, ...settings }) });
  const session = await openSession({ home, context: { viewport: { width: 900, height: 900 } } });
  session.removeOwnHome = () => removeHome(home);
  await session.ready;
  await session.waitFor(() => session.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive", timeoutMs: 10_000 });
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

async function framesOverOneSecond(session) {
  await session.page.evaluate(() => { window.__frameCounts.drawn = 0; window.__frameCounts.requested = 0; });
  await sleep(1000);
  return session.page.evaluate(() => ({ ...window.__frameCounts }));
}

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

test("the bullseye draws at most 30 frames a second, and none with reduced motion until motion is allowed again", async () => {
  const moving = await framesOverOneSecond(session);
  assert.ok(moving.drawn >= 15 && moving.drawn <= 31, `${moving.drawn} frames drawn in a second while moving`);

  await session.page.emulateMedia({ reducedMotion: "reduce" });
  await sleep(200);
  const still = await framesOverOneSecond(session);
  assert.deepEqual(still, { drawn: 0, requested: 0 }, "a still picture asks for no frames");

  // A parameter change redraws the still picture once.
  await session.control("setParameter", { param: "resonance", value: 5 });
  await session.waitFor(() => session.page.evaluate(() => window.__frameCounts.drawn > 0), { what: "the still picture redrawn" });
  assert.deepEqual(await framesOverOneSecond(session), { drawn: 0, requested: 0 }, "and asks for no more");

  await session.page.emulateMedia({ reducedMotion: "no-preference" });
  const again = await framesOverOneSecond(session);
  assert.ok(again.drawn >= 15, `${again.drawn} frames drawn in a second once motion is allowed`);
});

test("switched off, the bullseye shows DISPLAY OFF and asks for no frames", async () => {
  const off = await openPage({ bullseye: false });
  try {
    const shown = await off.page.evaluate(() => ({
      canvas: getComputedStyle(document.getElementById("vizCanvas")).display,
      text: document.getElementById("vizOff").hidden ? "" : document.getElementById("vizOff").textContent,
    }));
    assert.deepEqual(shown, { canvas: "none", text: "DISPLAY OFF" });
    assert.deepEqual(await framesOverOneSecond(off), { drawn: 0, requested: 0 });

    // Nothing follows the sound closely in Pro now; Easy's meters do, and the page says so each time.
    await off.page.evaluate(() => {
      window.__paces = [];
      const backend = window.__JUCE__.backend;
      const emitEvent = backend.emitEvent.bind(backend);
      backend.emitEvent = (eventId, payload) => {
        if (eventId === "vizPace") window.__paces.push(payload.full);
        return emitEvent(eventId, payload);
      };
    });
    for (const [mode, full] of [["easy", true], ["pro", false]]) {
      await off.page.evaluate(() => document.getElementById("modeToggle").click());
      await off.waitFor(() => off.page.evaluate((expected) => window.__paces.at(-1) === expected, full), { what: `the full pace ${full} in ${mode}` });
    }
  } finally {
    await closePage(off);
  }
});
