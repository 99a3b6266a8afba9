// One polite live region for what a screen reader should hear without moving the focus: a preset
// loaded, an undo or redo, an error. The same text twice in a row is still announced.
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

export function announce(message) {
  if (!message) return;
  const target = liveRegion();
  // A changed text is what a reader announces: clear first, then set a moment later.
  target.textContent = "";
  setTimeout(() => { target.textContent = message; }, 30);
}
