// Elements built from data. Text always goes in as text: names, tags and error texts come from files
// a user can edit, and must never become markup.
export function element(tag, { className = "", text = "", title = "", onClick = null } = {}, children = []) {
  const node = document.createElement(tag);
  if (tag === "button") node.type = "button";
  if (className) node.className = className;
  if (text) node.textContent = text;
  if (title) node.title = title;
  if (onClick) node.addEventListener("click", onClick);
  node.append(...children);
  return node;
}

// Moves the focus out of a surface that is closing, so a text field hidden inside it stops holding
// the keyboard at once instead of whenever the engine notices.
export function releaseFocus(surface) {
  if (surface.contains(document.activeElement)) document.activeElement.blur();
}

// A field that takes typed text, and with it the keyboard.
const textInputTypes = new Set(["text", "search", "email", "url", "tel", "password", "number"]);

export function isTextEntry(element) {
  if (!element) return false;
  if (element.isContentEditable || element.tagName === "TEXTAREA") return true;
  return element.tagName === "INPUT" && textInputTypes.has(element.type);
}

/**
 * Tells `onChange(shown)` whenever `element` comes into or leaves the view, or the page is hidden or
 * shown again, so that whatever draws in it runs only while it can be seen. Returns `shown()`.
 */
export function watchShown(element, onChange, { initially = false } = {}) {
  let inView = initially;
  const shown = () => inView && !document.hidden;
  new IntersectionObserver((entries) => {
    inView = entries.some((entry) => entry.isIntersecting);
    onChange(shown());
  }).observe(element);
  document.addEventListener("visibilitychange", () => onChange(shown()));
  return shown;
}

/**
 * Closes `overlay` on a click on its backdrop: the press and the release both on the backdrop
 * itself. A drag that starts in a field inside (selecting its text) and ends on the backdrop makes
 * the engine send the click to the backdrop too, and must not throw away what was typed.
 */
export function closeOnBackdropClick(overlay, close) {
  let pressedOnBackdrop = false;
  overlay.addEventListener("pointerdown", (event) => { pressedOnBackdrop = event.target === overlay; });
  overlay.addEventListener("click", (event) => {
    if (pressedOnBackdrop && event.target === overlay) close();
    pressedOnBackdrop = false;
  });
}
