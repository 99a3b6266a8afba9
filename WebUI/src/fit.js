// How the 640-px design fits the window and which window size it asks the host for. Pure: tests
// call it directly; layout.js does the measuring.

export const designWidth = 640;
// Changes smaller than this are not applied, so a refit that resizes the page cannot feed itself.
export const scaleDeadBand = 0.0015;

/** The scale that fits content of `contentHeight` design pixels into the window, never above the user's. */
export function fittedScale({ userScale, windowWidth, windowHeight, contentHeight }) {
  const byHeight = contentHeight > 0 ? windowHeight / contentHeight : Number.POSITIVE_INFINITY;
  const scale = Math.min(userScale, windowWidth / designWidth, byHeight);
  return scale > 0 ? scale : userScale;
}

export const scaleChanged = (scale, appliedScale) => Math.abs(scale - appliedScale) >= scaleDeadBand;

// After a mode switch the window has followed once the fit reaches the user scale again.
export const windowHasFollowed = (scale, userScale) => scale >= userScale - scaleDeadBand;

// Whole window pixels, rounded up: a window a fraction short would fit the content at a scale just
// under the user's. The tolerance keeps 640 x 1.3 (832.0000000000001) at 832.
const wholePixelsUp = (value) => Math.ceil(value - 1e-6);

/** The editor size to ask for, or null while the content has no height (a layout not done yet). */
export function hostSizeRequest(userScale, contentHeight) {
  if (!(contentHeight > 0) || !(userScale > 0)) return null;
  return [wholePixelsUp(designWidth * userScale), wholePixelsUp(contentHeight * userScale)];
}
