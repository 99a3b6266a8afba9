// What a screen reader should hear without moving the focus: one polite live region for a preset
// loaded, an undo or redo, an error; and the writing that makes any watched region speak.
let region = null;

function liveRegion() {
  if (region) return region;
  region = document.createElement("div");
  region.className = "visually-hidden";
  region.id = "announcer";
  region.setAttribute("role", "status");
  region.setAttribute("aria-live", "polite");
  document.body.append(region);
  return region;
}

// A region speaks when its text changes: the same text again is cleared first and written a moment
// later, so a reader hears it a second time. A newer message cancels a pending one.
const repeatGapMs = 30;
const pendingWrites = new WeakMap();

export function sayIn(target, message) {
  clearTimeout(pendingWrites.get(target));
  if (message === "" || target.textContent !== message) {
    target.textContent = message;
    return;
  }
  target.textContent = "";
  pendingWrites.set(target, setTimeout(() => { target.textContent = message; }, repeatGapMs));
}

export function announce(message) {
  if (message) sayIn(liveRegion(), message);
}
