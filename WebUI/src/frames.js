// The page's animations share their frames. In this web view every frame that changes anything is
// a full trip through the software pipeline, whatever its size, so two animations drawing at
// different moments cost twice. A draw asked for with drawSoon runs inside the next frame another
// animation draws anyway (the bullseye's, a paced loop's, another draw's), or on its own timer when
// none comes in time; then whatever else waits draws with it.
const waiting = new Map();
let lastSharedFrame = -Infinity;
const sharedFramesWithinMs = 100;

/** Whether frames are being drawn anyway, so that a draw riding them costs little. */
export const sharedFramesRunning = () => performance.now() - lastSharedFrame < sharedFramesWithinMs;

/** Runs `draw` in the next shared frame, or after `withinMs` at the latest. */
export function drawSoon(draw, withinMs) {
  if (waiting.has(draw)) return;
  waiting.set(draw, setTimeout(() => {
    waiting.delete(draw);
    draw();
    drawWaiting();
  }, withinMs));
}

/** Drops a draw that has not run yet. */
export function cancelDraw(draw) {
  clearTimeout(waiting.get(draw));
  waiting.delete(draw);
}

/** Called by a frame that is being drawn: everything waiting draws in it too. */
export function drawWaiting() {
  lastSharedFrame = performance.now();
  for (const draw of [...waiting.keys()]) {
    if (!waiting.has(draw)) continue; // drawn meanwhile in a frame it started
    clearTimeout(waiting.get(draw));
    waiting.delete(draw);
    draw();
  }
}

/**
 * Runs `step` every `everyMs` (a number, or a function asked before each step) for as long as it
 * returns true, each run riding a shared frame that comes within `withinMs` of its time, else on
 * its own. Calling the returned function again
 * restarts the loop with a run in the next animation frame (for a change the user is making);
 * `stop` ends it.
 *
 *   const glow = pacedLoop((now) => paintGlow(now), 1000 / 12);
 *   glow.run();   // after each change
 *   glow.stop();  // when hidden
 */
export function pacedLoop(step, everyMs, withinMs = 40) {
  let timer = null;
  let frameRequest = 0;
  const ride = () => {
    const more = step(performance.now());
    drawWaiting(); // this frame is drawn anyway: whatever waits draws in it too
    if (!more) return;
    const period = typeof everyMs === "function" ? everyMs() : everyMs;
    const within = Math.min(withinMs, period / 2);
    timer = setTimeout(() => { timer = null; drawSoon(ride, within); }, period - within);
  };
  const stop = () => {
    clearTimeout(timer);
    timer = null;
    cancelAnimationFrame(frameRequest);
    frameRequest = 0;
    cancelDraw(ride);
  };
  const run = () => {
    stop();
    frameRequest = requestAnimationFrame(() => { frameRequest = 0; ride(); });
  };
  return { run, stop };
}
