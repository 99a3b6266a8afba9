// The mascot's pixel art: a 20 x 22 grid of cells, each empty or one of eight palette roles, for the
// front view, the side view (flight turns), the puff and the dust of an explosion. Pure: the grid is
// data; mascot.js paints it.
import { hexToHsl, hslToHex } from "./accent.js";

export const spriteWidth = 20;
export const spriteHeight = 22;
export const roles = ["outline", "body", "highlight", "wing", "eyeWhite", "pupil", "proboscis", "glint"];
const role = Object.fromEntries(roles.map((name, i) => [name, i + 1]));

const axis = spriteWidth / 2;
// The body ends on this row whatever its size, so the proboscis hangs from the same place.
const bodyBottom = 11;
const bodyHalfWidths = [2, 3, 5];
const proboscisLengths = [2, 5, 9];

export const baseFeatures = Object.freeze({ size: 1, width: 1, sting: 1, arms: 1, wing: 0, eyes: "normal", blink: false });

const step = (value, steps) => Math.min(steps - 1, Math.max(0, Math.round(Number(value) || 0)));

function grid() {
  const cells = new Uint8Array(spriteWidth * spriteHeight);
  const inside = (x, y) => x >= 0 && x < spriteWidth && y >= 0 && y < spriteHeight;
  return {
    cells,
    set(x, y, value) { if (inside(x, y)) cells[y * spriteWidth + x] = value; },
    get: (x, y) => (inside(x, y) ? cells[y * spriteWidth + x] : 0),
    // Left half given, the right half mirrored onto it.
    mirror(x, y, value) {
      this.set(x, y, value);
      this.set(spriteWidth - 1 - x, y, value);
    },
  };
}

// Every empty cell beside a filled one becomes outline, so every shape reads on any background.
function outline(g, fills = [role.body, role.highlight, role.wing, role.eyeWhite, role.proboscis]) {
  const around = [];
  for (let y = 0; y < spriteHeight; ++y)
    for (let x = 0; x < spriteWidth; ++x)
      if (g.get(x, y) === 0 && [[1, 0], [-1, 0], [0, 1], [0, -1]].some(([dx, dy]) => fills.includes(g.get(x + dx, y + dy)))) around.push([x, y]);
  for (const [x, y] of around) g.set(x, y, role.outline);
}

function front(features) {
  const g = grid();
  const size = step(features.size, 3);
  const halfWidth = bodyHalfWidths[step(features.width, 3)];
  const height = 3 + 2 * size;
  const top = bodyBottom - height + 1;
  const wing = step(features.wing, 5);

  // Wings first, so the body covers their roots: a blade rising outwards from the shoulder.
  const wingLength = 2 + wing;
  for (let i = 0; i < wingLength; ++i) {
    const x = axis - halfWidth - 1 - Math.floor(i * 0.8);
    const y = top - i;
    g.mirror(x, y, role.wing);
    g.mirror(x + 1, y, role.wing);
    if (wing >= 2 && i > 0 && i < wingLength - 1) g.mirror(x - 1, y, role.wing);
  }

  for (let y = top; y <= bodyBottom; ++y) {
    const rounded = y === top || y === bodyBottom ? 1 : 0;
    for (let x = axis - halfWidth + rounded; x < axis; ++x) g.mirror(x, y, role.body);
  }
  for (let y = top + 1; y < bodyBottom - Math.floor(height / 2) + 1; ++y) g.mirror(axis - halfWidth + 1, y, role.highlight);

  const length = proboscisLengths[step(features.sting, 3)];
  for (let i = 1; i <= length; ++i) g.mirror(axis - 1, bodyBottom + i, i === length ? role.glint : role.proboscis);

  outline(g);

  // Arms from the sides: down, level or raised; drawn in the outline colour, as thin legs.
  const armRow = top + Math.floor(height / 2);
  const lift = [1, 0, -1][step(features.arms, 3)];
  const shoulder = axis - halfWidth - 1;
  g.mirror(shoulder - 1, armRow + lift, role.outline);
  g.mirror(shoulder - 2, armRow + 2 * lift, role.outline);

  const eyeRow = top + 1;
  if (features.blink) {
    g.mirror(axis - 2, eyeRow, role.pupil);
    g.mirror(axis - 1, eyeRow, role.pupil);
  } else if (features.eyes === "wide") {
    for (const y of [eyeRow - 1, eyeRow]) {
      g.mirror(axis - 2, y, role.eyeWhite);
      g.mirror(axis - 1, y, role.eyeWhite);
    }
    g.mirror(axis - 1, eyeRow, role.pupil);
  } else {
    g.mirror(axis - 2, eyeRow, role.eyeWhite);
    g.mirror(axis - 1, eyeRow, role.pupil);
    if (features.eyes === "angry") {
      g.mirror(axis - 3, eyeRow - 1, role.outline);
      g.mirror(axis - 2, eyeRow - 1, role.outline);
      g.mirror(axis - 1, eyeRow, role.outline);
      g.mirror(axis - 2, eyeRow, role.pupil);
    }
  }
  return g.cells;
}

// Turned to fly left to right: a slimmer body, one eye, the wing behind and the proboscis ahead.
function side(features) {
  const g = grid();
  const size = step(features.size, 3);
  const height = 3 + 2 * size;
  const top = bodyBottom - height + 1;
  const left = 5;
  const right = 13;
  const wingLength = 2 + step(features.wing, 5);
  for (let i = 0; i < wingLength; ++i) {
    g.set(left + 2 - Math.floor(i * 0.6), top - 1 - i, role.wing);
    g.set(left + 3 - Math.floor(i * 0.6), top - 1 - i, role.wing);
  }
  for (let y = top; y <= bodyBottom; ++y) {
    const rounded = y === top || y === bodyBottom ? 1 : 0;
    for (let x = left + rounded; x <= right - rounded; ++x) g.set(x, y, role.body);
  }
  for (let x = left + 2; x < right - 2; ++x) g.set(x, top + 1, role.highlight);
  const length = proboscisLengths[step(features.sting, 3)];
  for (let i = 1; i <= length; ++i) g.set(right - 1 + Math.ceil(i / 2), bodyBottom + i - Math.floor(i / 2), i === length ? role.glint : role.proboscis);
  outline(g);
  g.set(right - 2, top + 1, features.blink ? role.pupil : role.eyeWhite);
  if (!features.blink) g.set(right - 1, top + 1, role.pupil);
  return g.cells;
}

function puff() {
  const g = grid();
  const blobs = [[10, 10, 5], [6, 8, 3], [14, 8, 3], [7, 14, 3], [13, 14, 3], [10, 5, 3]];
  for (const [cx, cy, r] of blobs)
    for (let y = cy - r; y <= cy + r; ++y)
      for (let x = cx - r; x <= cx + r; ++x)
        if ((x - cx) ** 2 + (y - cy) ** 2 <= r * r) g.set(x, y, (x + y) % 5 === 0 ? role.highlight : role.wing);
  outline(g);
  return g.cells;
}

function dust() {
  const g = grid();
  const specks = [[4, 12], [7, 15], [10, 13], [13, 16], [16, 12], [6, 18], [11, 19], [15, 19], [9, 17], [3, 16], [17, 17], [12, 11]];
  specks.forEach(([x, y], i) => {
    g.set(x, y, [role.body, role.highlight, role.outline][i % 3]);
    if (i % 2 === 0) g.set(x + 1, y, role.outline);
  });
  return g.cells;
}

/** The cells of a sprite: row by row, 0 for empty, else 1 + the index of its role. */
export function spriteCells(kind, features = baseFeatures) {
  const all = { ...baseFeatures, ...features };
  if (kind === "side") return side(all);
  if (kind === "puff") return puff();
  if (kind === "dust") return dust();
  return front(all);
}

/** The features the parameters ask for, each quantised from its normalised value. */
export function featuresFrom({ cut = 0.47, wid = 0, reso = 0, amt = 0, fb = 0 }, { greeting = false, eyes = "normal", blink = false } = {}) {
  const quantise = (v, steps) => Math.min(steps - 1, Math.max(0, Math.round(v * (steps - 1))));
  return {
    size: quantise(cut, 3),
    width: quantise(wid, 3),
    sting: quantise(reso, 3),
    arms: greeting ? 2 : quantise(amt, 3),
    wing: quantise(fb, 5),
    eyes,
    blink,
  };
}

/** The mood: panic, anger, party or calm, from the sound's activity and the normalised parameters. */
export function mood({ activity, amt, fb, reso }) {
  if (activity > 0.82 && amt > 0.55) return "panic";
  if (amt > 0.55 && (fb > 0.6 || reso > 0.6)) return "anger";
  if (activity > 0.5) return "party";
  return "calm";
}

export const eyesFor = (currentMood) => ({ panic: "wide", anger: "angry" }[currentMood] ?? "normal");

/** Whether the feedback crossing upwards past 0.8 explodes the mascot now (at most once per 1.2 s). */
export function explodesOnFeedback(previous, next, now, lastExplosion) {
  return previous <= 0.8 && next > 0.8 && now - lastExplosion >= 1200;
}

// Saturation and lightness per role for palettes made from one hue.
const fromHue = {
  white: { outline: [0.42, 0.28], body: [0.48, 0.52], highlight: [0.42, 0.66], wing: [0.30, 0.74], eyeWhite: [0.15, 0.97], pupil: [0.35, 0.16], proboscis: [0.42, 0.66], glint: [0.42, 0.66] },
  dark: { outline: [0.45, 0.20], body: [0.52, 0.46], highlight: [0.46, 0.70], wing: [0.34, 0.87], eyeWhite: [0.12, 0.95], pupil: [0.30, 0.12], proboscis: [0.46, 0.70], glint: [0.46, 0.70] },
};
const maxGradientHueSpread = 70;

const hueDistance = (a, b) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));

/**
 * The colour of each role ({outline, body, ...} as hex) for a theme ("dark" or "white") and the
 * accent's colours (accentColours of accent.js): the dark theme takes a gradient's own stops when
 * they agree enough in hue, otherwise every role comes from the accent's hue.
 */
export function mascotPalette(theme, colours) {
  const [hue] = hexToHsl(colours.accent);
  const stops = colours.ring.map((hex) => hexToHsl(hex)).sort((a, b) => a[2] - b[2]);
  const at = (fraction) => stops[Math.round(fraction * (stops.length - 1))];
  if (theme !== "white" && stops.length >= 3 && hueDistance(at(0.32)[0], at(0.6)[0]) <= maxGradientHueSpread) {
    const [darkHue, darkSaturation] = stops[0];
    const [lightHue, lightSaturation] = stops.at(-1);
    const [wingHue, wingSaturation] = at(0.92);
    const highlight = hslToHex(...at(0.6));
    return {
      outline: hslToHex(darkHue, darkSaturation, 0.2),
      body: hslToHex(...at(0.32)),
      highlight,
      wing: hslToHex(wingHue, Math.min(0.6, wingSaturation), 0.86),
      eyeWhite: hslToHex(lightHue, Math.min(lightSaturation, 0.1), 0.95),
      pupil: hslToHex(darkHue, Math.min(darkSaturation, 0.35), 0.12),
      proboscis: highlight,
      glint: highlight,
    };
  }
  const table = fromHue[theme === "white" ? "white" : "dark"];
  return Object.fromEntries(roles.map((name) => [name, hslToHex(hue, ...table[name])]));
}
