// The 640-px design in the window: CSS zoom on the stage, the editor size asked of the host, Easy and
// Pro with the upper row pinned to the same height in both.
import { callNative } from "./bridge.js";
import { fittedScale, hostSizeRequest, scaleChanged, windowHasFollowed } from "./fit.js";
import { saveSetting } from "./settings.js";
import { text } from "./texts.js";
import { markActive } from "./theme.js";
import { snapUserScale } from "./uicfg.js";

const windowFollowPinMs = 500;

let userScale = 1;
let appliedScale = 1;
let pinnedUntil = 0;
let upperRowMeasured = false;
// The content's height, at the user's scale, when the host was last asked for a window.
let requestedHeight = 0;

const plugin = () => document.querySelector(".plugin");
// offsetHeight is in design pixels in every engine; rectangles under zoom are not (see build notes).
const contentHeight = () => plugin().offsetHeight;

export const currentUserScale = () => userScale;
export const currentScale = () => appliedScale;

export function fit() {
  const scale = fittedScale({ userScale, windowWidth: innerWidth, windowHeight: innerHeight, contentHeight: contentHeight() });
  let target = scale;
  if (pinnedUntil) {
    if (windowHasFollowed(scale, userScale) || performance.now() >= pinnedUntil) pinnedUntil = 0;
    else target = userScale;
  }
  if (!scaleChanged(target, appliedScale)) return;
  appliedScale = target;
  document.documentElement.style.setProperty("--uiscale", String(target));
  document.dispatchEvent(new CustomEvent("kavro:scale", { detail: target }));
}

// The content changes height before the window can follow: keep the scale until it has.
function pinScaleWhileWindowFollows() {
  pinnedUntil = performance.now() + windowFollowPinMs;
  setTimeout(fit, windowFollowPinMs);
}

function requestHostSize() {
  const height = contentHeight();
  const size = hostSizeRequest(userScale, height);
  if (!size) return;
  requestedHeight = height;
  callNative("setEditorSize", ...size);
}

/**
 * Asks the host for the window the content needs at the user's scale, measured at that scale (text
 * lays out a pixel or two taller or shorter at another zoom), and holds that scale until the window
 * has followed.
 */
export function resizeHostWindow() {
  pinScaleWhileWindowFollows();
  fit();
  requestHostSize();
}

// Whatever changes the content's height (a mode, a longer text) asks the host for a window to match,
// so the page fills its window instead of shrinking into it. Only a height measured at the user's
// scale says what that window is; while the page is fitted smaller (a host that did not make the
// window as asked) nothing is asked again, so such a host is not asked forever.
function contentResized() {
  fit();
  if (requestedHeight === 0 || contentHeight() === requestedHeight || scaleChanged(appliedScale, userScale)) return;
  resizeHostWindow();
}

export function applyScale(value, persist) {
  userScale = snapUserScale(value);
  markActive("uiScale", userScale);
  if (!persist) return;
  resizeHostWindow();
  saveSetting("uiScale", userScale);
}

// Measured once in Pro layout: Easy then keeps the left column and the canvas where Pro has them.
export function measureUpperRow() {
  if (upperRowMeasured) return;
  const classes = document.body.classList;
  const easy = classes.contains("mode-easy");
  classes.replace("mode-easy", "mode-pro");
  const upperHeight = document.querySelector(".col-left").offsetHeight;
  const canvasHeight = document.querySelector(".vizcanvas").offsetHeight;
  if (easy) classes.replace("mode-pro", "mode-easy");
  if (!(upperHeight > 0 && canvasHeight > 0)) return;
  const style = document.documentElement.style;
  style.setProperty("--upper-h", `${upperHeight}px`);
  style.setProperty("--canv-flex", `0 0 ${canvasHeight}px`);
  upperRowMeasured = true;
}

export const currentMode = () => (document.body.classList.contains("mode-pro") ? "pro" : "easy");

export function showMode(mode) {
  const pro = mode === "pro";
  document.body.classList.toggle("mode-pro", pro);
  document.body.classList.toggle("mode-easy", !pro);
  const toggle = document.getElementById("modeToggle");
  toggle.dataset.text = pro ? "mode.toEasy" : "mode.toPro";
  toggle.textContent = text(toggle.dataset.text);
}

export function applyMode(mode, persist) {
  const pro = mode === "pro";
  if (!pro) window.__mapFlower?.exitMap();
  showMode(pro ? "pro" : "easy");
  measureUpperRow();
  resizeHostWindow();
  document.dispatchEvent(new CustomEvent("kavro:mode", { detail: pro ? "pro" : "easy" }));
  if (persist) saveSetting("mode", pro ? "pro" : "easy");
}

export function startFitting() {
  window.addEventListener("resize", fit);
  new ResizeObserver(contentResized).observe(plugin());
  window.__applyMode = applyMode;
}
