// Hover help: a bubble beside the header's habitat, switched by a click on the title. While it is
// open, pointing at a control shows its caption and a short explanation in the current language.
//
// A control's key is its data-tip, else its data-param, else its id, else for a section head
// "sec:" + its caption. Entries live in the texts: helpCaption.<key> and help.<body key>; a few
// entries are worked out from the control under the pointer (see `dynamicEntries`).
import { element } from "./dom.js";
import { slotSources } from "./modulation.js";
import { onEscape } from "./pagekeys.js";
import { rectFactor } from "./plugingeometry.js";
import { text, textWith } from "./texts.js";

const byId = (id) => document.getElementById(id);
const bubble = () => byId("helpBubble");
const plugin = () => document.querySelector(".plugin");
const bubbleLeft = 150;
const narrowestFit = 80;

// Keys whose body is shared with others; every other key is its own body key.
const sharedBodies = {
  lfo2Wave: "lfoWave", lfo2Depth: "lfoDepth", lfo2Sync: "lfoSync", rateKnob2: "rateKnob",
  macro1: "macro", macro2: "macro", macro3: "macro", macro1Pol: "macroPol", macro2Pol: "macroPol", macro3Pol: "macroPol",
};

// Captions exist in English only; bodies in every language, English standing in for a missing one.
const staticEntry = (captionKey, bodyKey) => ({ caption: text(`helpCaption.${captionKey}`), body: text(`help.${bodyKey}`) });

// Entries that depend on the hovered element's current state.
const dynamicEntries = {
  filterChar: (control) => {
    const model = control.textContent.toLowerCase().includes("comb") ? "filterChar.comb" : "filterChar.clean";
    return staticEntry(model, model);
  },
  noiseSr: (control) => {
    const label = control.querySelector(".label, .ctl-label")?.textContent ?? control.textContent;
    const which = label.toLowerCase().includes("dens") ? "noiseSr.dens" : "noiseSr.sr";
    return staticEntry(which, which);
  },
  // A routing slot names its source, and the target and amount it shows, if any.
  tslot: (slot) => {
    const src = slotSources[slot.closest("[data-slots]")?.dataset.slots]?.hub ?? "";
    const current = slot.dataset.target
      ? textWith("help.routeCurrent", { target: slot.querySelector(".slot-target").textContent, amount: slot.querySelector(".slot-amount").textContent })
      : "";
    return { caption: textWith("helpCaption.tslot", { src }), body: textWith("help.route", { src }) + current };
  },
};

/** The entry for a key, or null when the key has none. */
function helpEntry(key, control) {
  if (!key) return null;
  if (dynamicEntries[key]) return dynamicEntries[key](control);
  const captionKey = `helpCaption.${key}`;
  if (text(captionKey) === captionKey) return null;
  return staticEntry(key, sharedBodies[key] ?? key);
}

const isControl = (node) => node.dataset.tip !== undefined || node.dataset.param !== undefined || node.dataset.action !== undefined
  || ["fader", "band", "rate"].includes(node.dataset.kind) || node.classList.contains("sec-title");

/** The nearest control from the event target outwards, inside the plug-in area and outside the bubble. */
function controlAt(target) {
  for (let node = target; node && node !== document.body; node = node.parentElement) {
    if (!(node instanceof HTMLElement)) continue;
    if (node === bubble()) return null;
    if (isControl(node)) return plugin().contains(node) ? node : null;
  }
  return null;
}

function keyOf(control) {
  if (control.dataset.tip) return control.dataset.tip;
  if (control.dataset.param) return control.dataset.param;
  if (control.id) return control.id;
  if (control.classList.contains("sec-title")) return `sec:${control.textContent.trim().toUpperCase()}`;
  return null;
}

let lastControl = null;

function show(entry) {
  byId("helpCaption").textContent = entry.caption;
  byId("helpBody").textContent = entry.body;
}

const defaultEntry = () => staticEntry("default", "default");

// The shown control's state comes back from the plug-in a little after a click: its entry follows
// whatever the control shows.
const stateWatch = new MutationObserver(() => { if (helpOpen() && lastControl) showControl(lastControl); });

function showControl(control) {
  const entry = helpEntry(keyOf(control), control);
  if (!entry) return false;
  if (control !== lastControl) {
    stateWatch.disconnect();
    stateWatch.observe(control, { subtree: true, childList: true, characterData: true });
  }
  lastControl = control;
  show(entry);
  return true;
}

// The bubble ends flush with SAVE AS at every scale: the header-to-SAVE-AS distance in design pixels.
function fitWidth() {
  const header = document.querySelector(".header").getBoundingClientRect();
  const saveAs = byId("preset-save-as").getBoundingClientRect();
  const zoom = rectFactor();
  const width = Math.round((saveAs.right - header.left) / zoom - bubbleLeft);
  if (width > narrowestFit) bubble().style.width = `${width}px`;
}

export const helpOpen = () => !bubble().hidden;

function openHelp() {
  lastControl = null;
  stateWatch.disconnect();
  bubble().hidden = false;
  fitWidth();
  show(defaultEntry());
}

function closeHelp() {
  bubble().hidden = true;
  stateWatch.disconnect();
}

/** Shows the last control's entry again (after a language change), or the default one. */
export function tipRefresh() {
  if (!helpOpen()) return;
  if (!(lastControl && document.contains(lastControl) && showControl(lastControl))) show(defaultEntry());
}

function buildBubble() {
  const close = element("button", { className: "help-close", text: text("bubble.close"), title: text("bubble.closeTip"), onClick: closeHelp });
  close.dataset.title = "bubble.closeTip";
  bubble().append(
    element("div", { className: "help-caption" }), element("div", { className: "help-body" }), close);
  bubble().children[0].id = "helpCaption";
  bubble().children[1].id = "helpBody";
}

export function startHoverHelp() {
  buildBubble();
  byId("titleBlock").addEventListener("click", (event) => {
    event.stopPropagation();
    if (helpOpen()) closeHelp();
    else openHelp();
  });
  document.addEventListener("mouseover", (event) => {
    if (!helpOpen()) return;
    const control = controlAt(event.target);
    if (control) showControl(control);
  });
  // A click shows the entry again once the click has changed the control (a new filter model).
  document.addEventListener("click", (event) => {
    if (!helpOpen()) return;
    if (!plugin().contains(event.target)) {
      closeHelp();
      return;
    }
    const control = controlAt(event.target);
    if (control) requestAnimationFrame(() => showControl(control));
  });
  document.addEventListener("kavro:lang", tipRefresh);
  onEscape(closeHelp);
}
