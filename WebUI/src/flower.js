// The modulation map: MAP mode marks every control a modulation can reach, a press on one opens
// its flower (one petal per source that may reach it), and a petal drags that route's depth.
// While the map or a flower is up, presses are taken before the controls see them.
// By keyboard, Enter on a marked control opens its flower; a flower opened from the keyboard takes
// the focus to its first petal, a slider that arrows and the wheel move, Delete resets and Tab
// walks round the petals; Escape closes it and gives the focus back to what opened it.
import { dragSpan, effectivePair } from "./dragmath.js";
import { pacedLoop } from "./frames.js";
import { steppingTarget } from "./controls/common.js";
import { endDrag, resetGesture, valueDrag, windowScale } from "./controls/drag.js";
import { shownName } from "./controls/macronames.js";
import { spokenName } from "./controls/naming.js";
import { describeSlider } from "./controls/states.js";
import { bindStepping } from "./controls/stepping.js";
import { hold } from "./keyfocus.js";
import { applyMode, currentMode, currentScale } from "./layout.js";
import { allowedSources, amountText, macroIds } from "./modulation.js";
import { onModulationFrame } from "./modulationframe.js";
import { relaySlider, relayToggle } from "./modulationreader.js";
import { onEscape, onMapKey } from "./pagekeys.js";
import { boxInPlugin, pluginArea } from "./plugingeometry.js";
import {
  bandZone, flowerBox, flowerGeometry, flowerLayout, lockedPetals, petalCentreAt, petalIsZero, spokenTargetKey,
} from "./routinglogic.js";
import { text, textWith } from "./texts.js";

// Controls the map marks: the parameter they show, the target suffix, and the hub label (a text
// key; without one the parameter's name, or for value boxes its ID in capitals).
const mapTargets = [
  ["cutoff", "Cutoff"], ["resonance", "Reso"], ["amount", "Amount"], ["width", "Width"], ["ndLevel", "NdLevel"],
  ["ndRelease", "NdRelease"], ["shTilt", "Tilt"], ["grFeedback", "GrFb"], ["grMix", "GrMix"], ["grSpray", "GrSpray"],
  ["mix", "Mix"], ["volume", "Vol"], ["otMix", "OttMix"], ["otDepth", "Depth"], ["lfoDepth", "Lfo1Depth"],
  ["lfo2Depth", "Lfo2Depth"], ["envAttack", "EnvAttack"], ["envDecay", "EnvDecay"], ["envThresh", "EnvThresh"],
  ["filterDrive", "Drive", "map.hub.drive"], ["fbAmount", "FbAmount", "map.hub.feedback"], ["noiseSrHz", "SrHz", "map.hub.sr"],
  ["lfoRateHz", "Lfo1Rate", "map.hub.lfo1Rate"], ["lfo2RateHz", "Lfo2Rate", "map.hub.lfo2Rate"],
];
const bandHubKeys = { BpLo: "map.hub.bpLo", BpHi: "map.hub.bpHi", BpLink: "map.hub.bpLink" };

const springKeyframes = [0, 1.1, 0.95, 1.035, 0.99, 1].map((scale, i, all) => ({ transform: `scale(${scale})`, offset: i / (all.length - 1) }));
const springMs = 620;
const svgNamespace = "http://www.w3.org/2000/svg";
const trackRadius = 13;
const hubLabelRise = 12;
const petalLabelDrop = 13;

const overlay = () => document.getElementById("flower");
const reducedMotion = () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;

let flower = null;

// The map's sources as a reader says them: the module's region, or the macro's own name.
const sourceAreas = { lfoTo: "area.lfo1", lfo2To: "area.lfo2", envTo: "area.env" };
const spokenSource = (source) => (source.macro ? shownName(macroIds.indexOf(source.macro)) : text(sourceAreas[source.prefix]));

// Drawing only: the petals carry the names and values.
const decorative = { "aria-hidden": "true" };

function svg(tag, attributes = {}, children = []) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  node.append(...children);
  return node;
}

/** An element's centre in the plug-in's own (design) pixels, whatever the page zoom. */
function centreInPlugin(element) {
  const box = boxInPlugin(element);
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
}

// An arc on the petal's track: clockwise from the top for a positive depth, anticlockwise for a negative one.
function trackArc(depth) {
  const sweep = Math.max(-359.9, Math.min(359.9, 360 * depth));
  if (Math.abs(sweep) < 0.5) return "";
  const radians = (sweep * Math.PI) / 180;
  const x = trackRadius * Math.sin(radians);
  const y = -trackRadius * Math.cos(radians);
  return `M0 ${-trackRadius}A${trackRadius} ${trackRadius} 0 ${Math.abs(sweep) > 180 ? 1 : 0} ${sweep > 0 ? 1 : 0} ${x.toFixed(2)} ${y.toFixed(2)}`;
}

const depthNormalised = (parameter) => (parameter.plain() + 1) / 2;

function buildPetal(petal, centre, owner) {
  const parameter = relaySlider(petal.param);
  const enable = petal.enable ? relayToggle(petal.enable) : null;
  const value = svg("text", { class: "petal-value", "text-anchor": "middle", y: 3 });
  const arc = svg("path", { class: "petal-arc" });
  const group = svg("g", { class: "petal", transform: `translate(${centre.x.toFixed(2)} ${centre.y.toFixed(2)})` }, [
    svg("circle", { class: "petal-body", r: flowerGeometry.petalRadius }),
    svg("circle", { class: "petal-track", r: trackRadius }),
    arc,
    value,
    svg("text", { class: "petal-label", "text-anchor": "middle", y: flowerGeometry.petalRadius + petalLabelDrop }, [petal.label]),
  ]);
  group.dataset.param = petal.param;
  group.setAttribute("aria-label", spokenName(text("mod.amount"), petal.spoken ?? petal.label));
  const locked = () => group.classList.contains("locked");
  bindStepping(group, steppingTarget(parameter, () => 0.5), { enabled: () => !locked() });
  group.addEventListener("pointerdown", (event) => {
    if (locked()) return;
    valueDrag(event, group, {
      owner,
      start: () => depthNormalised(parameter),
      span: (shift) => dragSpan({ shift }) * currentScale(),
      write: parameter.set, begin: parameter.begin, end: parameter.end,
    });
  });
  group.addEventListener("dblclick", () => {
    if (!locked()) resetGesture(parameter, 0.5);
  });
  return {
    element: group,
    petal,
    normalised: () => depthNormalised(parameter),
    render(isLocked) {
      const n = depthNormalised(parameter);
      value.textContent = amountText(parameter.plain());
      describeSlider(group, parameter, value.textContent);
      group.setAttribute("aria-disabled", String(isLocked));
      arc.setAttribute("d", trackArc(2 * (n - 0.5)));
      group.classList.toggle("active", !petalIsZero(n));
      group.classList.toggle("negative", n < 0.5 && !petalIsZero(n));
      group.classList.toggle("source-off", Boolean(enable) && !enable.on());
      group.classList.toggle("locked", isLocked);
    },
  };
}

function renderPetals() {
  if (!flower) return;
  const locks = lockedPetals(flower.petals.map((petal) => ({ macro: Boolean(petal.petal.macro), normalised: petal.normalised() })));
  flower.petals.forEach((petal, i) => petal.render(locks[i]));
}

/**
 * Opens a flower on `anchor` with a hub label and petals ({label, spoken?, param, enable?, macro?},
 * `spoken` naming the route for a reader); `key` names what it was opened for, so that a second
 * press on the same thing closes it; `spokenHub` is the hub as a reader says it; `fromKeyboard` puts
 * the focus on the first petal.
 */
export function openFlower(anchor, hubLabel, petals, { key = anchor, spokenHub = hubLabel, fromKeyboard = false } = {}) {
  // What had the focus gets it back when the flower closes with the focus inside.
  const opener = document.activeElement === document.body ? null : document.activeElement;
  closeFlower();
  const hub = centreInPlugin(anchor);
  const area = pluginArea();
  const { angles, rings } = flowerLayout(petals.map((petal) => petal.label), { x: hub.x, y: hub.y, width: area.clientWidth, height: area.clientHeight });
  const owner = {};
  const box = flowerBox(Math.max(0, ...rings));
  const half = box / 2;
  const centres = angles.map((angle, i) => petalCentreAt(half, half, angle, rings[i]));
  const built = petals.map((petal, i) => buildPetal(petal, centres[i], owner));
  const drawing = svg("svg", { class: "flower", width: box, height: box, viewBox: `0 0 ${box} ${box}`, role: "group", "aria-label": textWith("mod.routes", { target: spokenHub }) }, [
    ...centres.map(({ x, y }) => svg("line", { class: "petal-stem", x1: half, y1: half, x2: x.toFixed(2), y2: y.toFixed(2), ...decorative })),
    svg("circle", { class: "flower-hub", cx: half, cy: half, r: flowerGeometry.hubRadius, ...decorative }),
    svg("text", { class: "flower-hub-label", "text-anchor": "middle", x: half, y: half - hubLabelRise, ...decorative }, [hubLabel]),
    ...built.map((petal) => petal.element),
  ]);
  drawing.style.left = `${hub.x - half}px`;
  drawing.style.top = `${hub.y - half}px`;
  const layer = overlay();
  layer.replaceChildren(drawing);
  layer.hidden = false;
  const animation = reducedMotion() ? null : drawing.animate(springKeyframes, { duration: springMs, easing: "ease-out" });
  flower = { key, petals: built, owner, animation, opener };
  hold("flower", true);
  renderPetals();
  if (fromKeyboard) built[0]?.element.focus({ preventScroll: true });
}

export function closeFlower() {
  if (!flower) return;
  const closing = flower;
  flower = null;
  closing.animation?.cancel();
  endDrag(closing.owner);
  const layer = overlay();
  const hadFocus = layer.contains(document.activeElement);
  layer.hidden = true;
  layer.replaceChildren();
  hold("flower", false);
  if (hadFocus) closing.opener?.focus();
}

// Tab and Shift+Tab go round the petals: what lies under the flower is not reachable while it is up.
function walkPetals(event) {
  if (event.key !== "Tab" || !flower || event.altKey || event.ctrlKey || event.metaKey) return;
  const petals = flower.petals.map((petal) => petal.element);
  event.preventDefault();
  const at = petals.indexOf(document.activeElement);
  const next = at < 0 ? 0 : (at + (event.shiftKey ? -1 : 1) + petals.length) % petals.length;
  petals[next]?.focus({ preventScroll: true });
}

const isMapOn = () => document.body.classList.contains("mode-map");

// The targets' pulse, 78 to 100 % opacity over 1.9 s. Every step repaints the targets all over the
// window in the software-rendered web view: measured there, a CSS animation of it costs about 75 %
// of a core, 8 steps a second 14 %, 3 steps a second 5 %. So it steps 3 times a second, riding the
// visualiser's frames (a frame of its own costs as much again), only while the map is on and the
// page is shown.
const pulsePeriodMs = 1900;
const pulseStepMs = 1000 / 3;

function pulse() {
  const phase = (performance.now() % pulsePeriodMs) / pulsePeriodMs;
  const opacity = (0.89 + 0.11 * Math.cos(2 * Math.PI * phase)).toFixed(3);
  for (const target of document.querySelectorAll(".map-target")) target.style.opacity = opacity;
}

const pulseLoop = pacedLoop(() => {
  pulse();
  return true;
}, pulseStepMs);

function runPulse(on) {
  pulseLoop.stop();
  if (on && !document.hidden) pulseLoop.run();
  else for (const target of document.querySelectorAll(".map-target")) target.style.opacity = "";
}

function setMap(on) {
  if (on && currentMode() !== "pro") applyMode("pro", true);
  document.body.classList.toggle("mode-map", on);
  const button = document.getElementById("mapBtn");
  button?.classList.toggle("on", on);
  button?.setAttribute("aria-pressed", String(on));
  runPulse(on);
  if (!on) closeFlower();
}

export const toggleMap = () => setMap(!isMapOn());
export const exitMap = () => setMap(false);

// ---------------------------------------------------------------- targets and presses

function markTargets() {
  for (const [param, suffix, hubKey] of mapTargets) {
    const host = document.querySelector(`.body-grid [data-kind][data-param="${param}"]`);
    if (!host) continue;
    host.classList.add("map-target");
    host.dataset.mapSuffix = suffix;
    if (hubKey) host.dataset.mapHub = hubKey;
  }
  for (const host of document.querySelectorAll(".body-grid [data-kind=band]")) host.classList.add("map-target");
}

function hubLabelOf(host) {
  if (host.dataset.mapHub) return text(host.dataset.mapHub);
  const param = host.dataset.param;
  if (host.dataset.kind === "box") return param.toUpperCase();
  return String(relaySlider(param).range().name || param).toUpperCase();
}

// The band fader's zone under the pointer: its handles and middle, in window pixels.
function bandZoneAt(host, event) {
  const well = host.querySelector(".fader-well");
  const scale = windowScale(well);
  const { a, b } = effectivePair(relaySlider(host.dataset.param).normalised(), relaySlider(host.dataset.paramHigh).normalised());
  const y = (scale.box.bottom * scale.rect - event.clientY) / scale.layout;
  return bandZone({ a, b, y, wellHeight: well.offsetHeight });
}

function targetUnder(event) {
  // The topmost one: the flower's own layer lies over everything and is skipped.
  for (const element of document.elementsFromPoint(event.clientX, event.clientY)) {
    const host = element.closest?.(".map-target");
    if (host) return host;
  }
  return null;
}

function openTargetFlower(host, zone, fromKeyboard = false) {
  const suffix = zone ?? host.dataset.mapSuffix;
  const hubLabel = zone ? text(bandHubKeys[zone]) : hubLabelOf(host);
  const spokenHub = text(spokenTargetKey(suffix));
  const petals = allowedSources(suffix).map((source) => ({
    label: source.label, spoken: spokenName(spokenHub, spokenSource(source)), param: source.prefix + suffix, enable: source.enable, macro: Boolean(source.macro),
  }));
  openFlower(host, hubLabel, petals, { key: `${host.dataset.param}:${suffix}`, spokenHub, fromKeyboard });
}

// Enter on a marked control that has the focus opens its flower, as a press on it does. The band
// fader's handles open their own edge's routes.
function openFromKey(event) {
  if (event.key !== "Enter" || event.defaultPrevented || !isMapOn() || flower || event.altKey || event.ctrlKey || event.metaKey) return;
  const host = event.target.closest?.(".body-grid .map-target");
  if (!host) return;
  event.preventDefault();
  event.stopPropagation();
  const zone = host.dataset.kind !== "band" ? null : event.target.classList.contains("band-high") ? "BpHi" : "BpLo";
  openTargetFlower(host, zone, true);
}

// The map works on the body's controls only: presses anywhere else (the header, the preset bar, the
// browser, the dialogs, Settings, the tour, the help bubble) are theirs, as without the map. The
// flower's own layer lies over everything while it is open; a press on it outside the petals closes
// the flower or opens the one of the target under it.
const mapsPress = (target) => Boolean(target.closest?.(".body-grid") || target.closest?.("#flower"));

function interceptPress(event) {
  if (!isMapOn() && !flower) return;
  if (event.target.closest?.(".petal")) return;
  if (!mapsPress(event.target)) {
    closeFlower();
    return;
  }
  event.stopPropagation();
  event.preventDefault();
  const host = isMapOn() ? targetUnder(event) : null;
  const zone = host?.dataset.kind === "band" ? bandZoneAt(host, event) : null;
  const key = host ? `${host.dataset.param}:${zone ?? host.dataset.mapSuffix}` : null;
  if (flower) {
    const same = flower.key === key;
    closeFlower();
    if (!host || same) return;
  }
  if (host) openTargetFlower(host, zone);
}

// In the map, the body's controls do not react to clicks either; the section tabs still switch.
function interceptClick(event) {
  if (!isMapOn()) return;
  const target = event.target;
  if (!target.closest?.(".body-grid") || target.closest(".sec-tab")) return;
  event.stopPropagation();
  event.preventDefault();
}

export function startFlowerMap() {
  markTargets();
  document.addEventListener("pointerdown", interceptPress, true);
  document.addEventListener("keydown", openFromKey, true);
  overlay().addEventListener("keydown", walkPetals);
  for (const type of ["click", "dblclick"]) document.addEventListener(type, interceptClick, true);
  document.getElementById("mapBtn")?.addEventListener("click", toggleMap);
  onMapKey(toggleMap);
  onEscape(closeFlower);
  onModulationFrame(renderPetals);
  document.addEventListener("visibilitychange", () => runPulse(isMapOn()));
  window.__mapFlower = {
    openPetals: (anchor, hubLabel, petals) => openFlower(anchor, hubLabel, petals),
    close: closeFlower,
    isOpen: () => flower !== null,
    exitMap,
  };
}
