// The rules behind the routing slots and the map's flowers, pure: which target each slot shows,
// which petals may be edited, where the petals of a flower go, and which zone of the band fader a
// press means. Tests call them directly.
import { handleCentre } from "./dragmath.js";
import { isActiveDepth } from "./modulation.js";

export const slotCount = 4;

/** The text key of a routing target's spoken name ("Cutoff" where the slot shows "CUT"). */
export const spokenTargetKey = (suffix) => `target.${suffix}`;

/** The active targets of a source in list order. */
export const activeTargets = (targets, depthOf) => targets.filter((suffix) => isActiveDepth(depthOf(suffix)));

/** The slots at start: the active targets in list order, then the inactive ones. */
export function initialSlots(targets, depthOf) {
  const active = activeTargets(targets, depthOf);
  const inactive = targets.filter((suffix) => !active.includes(suffix));
  return [...active, ...inactive, ...Array(slotCount).fill(null)].slice(0, slotCount);
}

/**
 * After a depth change: each active target not shown takes the first empty slot, else the first
 * slot showing an inactive target that the user did not choose (`chosen`: slot indices), so that a
 * target just chosen is not pushed out before it gets its amount. Returns the new slots.
 */
export function refillSlots(slots, targets, depthOf, chosen = new Set()) {
  const next = [...slots];
  const active = (suffix) => suffix !== null && isActiveDepth(depthOf(suffix));
  for (const suffix of activeTargets(targets, depthOf)) {
    if (next.includes(suffix)) continue;
    let index = next.indexOf(null);
    if (index < 0) index = next.findIndex((shown, i) => !active(shown) && !chosen.has(i));
    if (index < 0) break;
    next[index] = suffix;
  }
  return next;
}

/** How many active targets no slot shows. */
export const hiddenActiveCount = (slots, targets, depthOf) =>
  activeTargets(targets, depthOf).filter((suffix) => !slots.includes(suffix)).length;

// ---------------------------------------------------------------- petals

const petalCentre = 0.5;
const petalZero = 0.001;
export const petalIsZero = (normalised) => Math.abs(normalised - petalCentre) <= petalZero;

/**
 * Which petals are locked. A macro that already routes to the target stays editable whatever the
 * others do; a macro without a route is locked while another macro routes there, so at most one
 * macro is added to a target from the map, and no existing routing is ever locked away.
 */
export function lockedPetals(petals) {
  const macros = petals.filter((petal) => petal.macro);
  const anyMacroRoutes = macros.some((petal) => !petalIsZero(petal.normalised));
  return petals.map((petal) => Boolean(petal.macro) && anyMacroRoutes && petalIsZero(petal.normalised));
}

// ---------------------------------------------------------------- flower layout

export const flowerGeometry = {
  petalRadius: 20, ring: 84, widestRing: 150, ringStep: 6, staggerRing: 44, hubRadius: 6, edge: 8, labelRoom: 15, stepDegrees: 2,
  // A petal's label: its top below the petal, its height, and the width of one character (9-px mono).
  labelTop: 4, labelHeight: 11, labelCharWidth: 5.6, gap: 2,
};

/** Petal centre for an angle in degrees (0 at the top, clockwise) around the hub at (x, y). */
export function petalCentreAt(x, y, degrees, ring = flowerGeometry.ring) {
  const radians = (degrees * Math.PI) / 180;
  return { x: x + ring * Math.sin(radians), y: y - ring * Math.cos(radians) };
}

/** The side of the square drawing that holds a flower of this ring, its petals and their labels. */
export const flowerBox = (ring) => 2 * Math.ceil(ring + flowerGeometry.petalRadius + flowerGeometry.labelRoom + flowerGeometry.gap);

/**
 * Angles for `count` petals around a hub at (x, y) in an area `width` x `height`, on a ring of
 * `ring` px: evenly from the top if every angle fits, else evenly over the longest run of angles that fit.
 */
export function petalAngles(count, { x, y, width, height }, ring = flowerGeometry.ring) {
  const { petalRadius, edge, labelRoom, stepDegrees } = flowerGeometry;
  const margin = edge + petalRadius;
  const steps = 360 / stepDegrees;
  const fits = Array.from({ length: steps }, (_, i) => {
    const centre = petalCentreAt(x, y, i * stepDegrees, ring);
    return centre.x >= margin && centre.x <= width - margin && centre.y >= margin && centre.y <= height - margin - labelRoom;
  });
  if (count <= 0) return [];
  if (fits.every(Boolean) || !fits.some(Boolean)) return Array.from({ length: count }, (_, i) => (360 * i) / count);
  // The longest circular run of fitting steps, started right after a step that does not fit.
  const firstGap = fits.indexOf(false);
  let best = { start: 0, length: 0 };
  let run = null;
  for (let k = 1; k <= steps; ++k) {
    const i = (firstGap + k) % steps;
    if (fits[i]) {
      run ??= { start: i, length: 0 };
      run.length += 1;
      if (run.length > best.length) best = { ...run };
    } else run = null;
  }
  const from = best.start * stepDegrees;
  const span = (best.length - 1) * stepDegrees;
  if (count === 1) return [from + span / 2];
  return Array.from({ length: count }, (_, i) => from + (span * i) / (count - 1));
}

// The boxes a petal covers: its disc and its label underneath.
function petalBoxes({ x, y }, label) {
  const { petalRadius, labelTop, labelHeight, labelCharWidth } = flowerGeometry;
  const half = (label.length * labelCharWidth) / 2;
  const labelY = y + petalRadius + labelTop;
  return [
    { left: x - petalRadius, right: x + petalRadius, top: y - petalRadius, bottom: y + petalRadius },
    { left: x - half, right: x + half, top: labelY, bottom: labelY + labelHeight },
  ];
}

const boxesMeet = (a, b, gap) => a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap && b.top < a.bottom + gap;

/** Whether any two petals at `centres` touch each other or each other's labels. */
export function petalsCollide(centres, labels) {
  const boxes = centres.map((centre, i) => petalBoxes(centre, labels[i] ?? ""));
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j)
      if (boxes[i].some((a) => boxes[j].some((b) => boxesMeet(a, b, flowerGeometry.gap)))) return true;
  return false;
}

/**
 * A flower's petals around the hub at (x, y) in the area: {angles, rings}, each petal's angle and
 * ring. Near an edge or in a corner the arc that fits is short, so the ring grows until no petal
 * touches another or another's label; where that is not enough, every other petal moves out to a
 * second ring.
 */
export function flowerLayout(labels, area) {
  const { ring: smallest, widestRing, ringStep, staggerRing } = flowerGeometry;
  let layout = null;
  for (const stagger of [0, staggerRing]) {
    for (let ring = smallest; ring <= widestRing; ring += ringStep) {
      const outer = ring + stagger;
      const angles = petalAngles(labels.length, area, outer);
      const rings = angles.map((_, i) => (i % 2 === 1 ? outer : ring));
      layout = { angles, rings };
      const centres = angles.map((angle, i) => petalCentreAt(area.x, area.y, angle, rings[i]));
      if (!petalsCollide(centres, labels)) return layout;
    }
  }
  return layout;
}

// ---------------------------------------------------------------- band fader zones

/**
 * The band fader's zone under a press `y` window pixels above the well's bottom: the nearest of the
 * low handle, the high handle and the band's middle; the middle wins ties, then the low handle.
 */
export function bandZone({ a, b, y, wellHeight }) {
  const low = handleCentre(a, wellHeight);
  const high = handleCentre(b, wellHeight);
  const candidates = [["BpLink", Math.abs(y - (low + high) / 2)], ["BpLo", Math.abs(y - low)], ["BpHi", Math.abs(y - high)]];
  return candidates.reduce((best, candidate) => (candidate[1] < best[1] ? candidate : best))[0];
}
