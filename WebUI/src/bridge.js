// The page's only way to the plug-in: every other module goes through here, so the front-end
// library and window.__JUCE__ are touched in one place.
import * as Juce from "juce-framework-frontend-mirror";

const nativeFunctions = new Map();

const backendFunctionNames = () => window.__JUCE__?.initialisationData?.__juce__functions ?? [];

// The library hands out a function for any name, and without a backend its promise never settles;
// so whether the plug-in offers a function is decided from its own list. A missing one resolves to
// nothing at once, and the page carries on with its defaults (as it does in a plain browser).
function nativeFunction(name) {
  if (!backendFunctionNames().includes(name)) return () => Promise.resolve(undefined);
  return Juce.getNativeFunction(name);
}

export function callNative(name, ...args) {
  if (!nativeFunctions.has(name)) nativeFunctions.set(name, nativeFunction(name));
  return nativeFunctions.get(name)(...args);
}

// The editor's backend really removes listeners (the library's fallback backend would not), so
// pages can unsubscribe when a view goes away.
export function onEvent(eventId, listener) {
  const backend = window.__JUCE__.backend;
  const token = backend.addEventListener(eventId, listener);
  return () => backend.removeEventListener(token);
}

/** Tells the plug-in something it listens for (an event of the page's own). */
export function tellPlugin(eventId, payload) {
  window.__JUCE__?.backend?.emitEvent(eventId, payload);
}

export const slider = (name) => Juce.getSliderState(name);
export const toggle = (name) => Juce.getToggleState(name);
export const comboBox = (name) => Juce.getComboBoxState(name);

export function trackHoveredParameter(attributeName) {
  const updater = new Juce.ControlParameterIndexUpdater(attributeName);
  document.addEventListener("mousemove", (event) => updater.handleMouseMove(event));
}
