// The accent palettes and the colour maths that turns one into the theme's accent tokens. Pure: no
// page access, so tests call it directly.

export const defaultAccent = "lavender";

// Single colours carry their own dark-theme line, fill and ink; gradients list their stops.
export const accents = {
  lavender: { title: "Lavender", colour: "#a98fd6", line: "#3a2f55", bg: "#161028", ink: "#1a1030", negative: "#bcd68f" },
  cyan: { title: "Cyan", colour: "#35e0d0", line: "#1f4a47", bg: "#06201e", ink: "#04201d" },
  green: { title: "Green", colour: "#35e07a", line: "#2a4a38", bg: "#0f1a14", ink: "#06210f" },
  amber: { title: "Amber", colour: "#e0b020", line: "#4a3a12", bg: "#221903", ink: "#201700" },
  rose: { title: "Rose", colour: "#e06a90", line: "#4a2030", bg: "#220a12", ink: "#200810" },
  rainbow: { title: "Rainbow", stops: ["#ffadad", "#ffd6a5", "#fdffb6", "#caffbf", "#9bf6ff", "#a0c4ff", "#bdb2ff", "#ffc6ff", "#fffffc"] },
  meadow: { title: "Meadow", stops: ["#d9ed92", "#b5e48c", "#99d98c", "#76c893", "#52b69a", "#34a0a4", "#168aad", "#1a759f", "#1e6091", "#184e77"] },
  aurora: { title: "Aurora", stops: ["#7400b8", "#6930c3", "#5e60ce", "#5390d9", "#4ea8de", "#48bfe3", "#56cfe1", "#64dfdf", "#72efdd", "#80ffdb"] },
  dream: { title: "Dream", stops: ["#ffcbf2", "#f3c4fb", "#ecbcfd", "#e5b3fe", "#e2afff", "#deaaff", "#d8bbff", "#d0d1ff", "#c8e7ff", "#c0fdff"] },
  sunset: { title: "Sunset", stops: ["#ff7b00", "#ff8800", "#ff9500", "#ffa200", "#ffaa00", "#ffb700", "#ffc300", "#ffd000", "#ffdd00", "#ffea00"] },
  cascade: { title: "Cascade", stops: ["#2d00f7", "#6a00f4", "#8900f2", "#a100f2", "#b100e8", "#bc00dd", "#d100d1", "#db00b6", "#e500a4", "#f20089"] },
  magenta: { title: "Magenta", stops: ["#b7094c", "#a01a58", "#892b64", "#723c70", "#5c4d7d", "#455e89", "#2e6f95", "#1780a1", "#0091ad"] },
  summer: { title: "Summer", stops: ["#ff69eb", "#ff86c8", "#ffa3a5", "#ffbf81", "#ffdc5e"] },
  spring: { title: "Spring", stops: ["#007f5f", "#2b9348", "#55a630", "#80b918", "#aacc00", "#bfd200", "#d4d700", "#dddf00", "#eeef20", "#ffff3f"] },
};

export const isAccentKey = (key) => typeof key === "string" && Object.hasOwn(accents, key);

// The white theme's panel colour, against which its accents must stay readable.
const whitePanel = "#f4f5f7";
const minimumWhiteContrast = 3;
const minimumWhiteSaturation = 0.45;
const bisectionSteps = 12;

function hexToRgb(hex) {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255].map((channel) => channel / 255);
}

function rgbToHex(rgb) {
  return `#${rgb.map((channel) => Math.round(Math.min(1, Math.max(0, channel)) * 255).toString(16).padStart(2, "0")).join("")}`;
}

export function hexToHsl(hex) {
  const [r, g, b] = hexToRgb(hex);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const lightness = (max + min) / 2;
  const chroma = max - min;
  if (chroma === 0) return [0, 0, lightness];
  const saturation = chroma / (1 - Math.abs(2 * lightness - 1));
  let hue;
  if (max === r) hue = ((g - b) / chroma) % 6;
  else if (max === g) hue = (b - r) / chroma + 2;
  else hue = (r - g) / chroma + 4;
  return [(hue * 60 + 360) % 360, saturation, lightness];
}

export function hslToHex(hue, saturation, lightness) {
  const chroma = (1 - Math.abs(2 * lightness - 1)) * saturation;
  const sector = (((hue % 360) + 360) % 360) / 60;
  const second = chroma * (1 - Math.abs((sector % 2) - 1));
  const [r, g, b] = [[chroma, second, 0], [second, chroma, 0], [0, chroma, second],
    [0, second, chroma], [second, 0, chroma], [chroma, 0, second]][Math.floor(sector) % 6];
  const offset = lightness - chroma / 2;
  return rgbToHex([r + offset, g + offset, b + offset]);
}

const hsl = (hue, saturation, lightness) => hslToHex(hue, saturation, lightness);

function relativeLuminance(hex) {
  const [r, g, b] = hexToRgb(hex).map((channel) =>
    (channel <= 0.04045 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(first, second) {
  const [light, dark] = [relativeLuminance(first), relativeLuminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

// The colour itself when it already reads on the white theme's panels; otherwise the lightest shade
// of its hue (saturation at least 0.45) that does, found by bisection.
export function readableOnWhite(hex) {
  if (contrastRatio(hex, whitePanel) >= minimumWhiteContrast) return hex;
  const [hue, ownSaturation, ownLightness] = hexToHsl(hex);
  const saturation = Math.max(ownSaturation, minimumWhiteSaturation);
  let readable = 0;
  let unreadable = ownLightness;
  for (let step = 0; step < bisectionSteps; ++step) {
    const middle = (readable + unreadable) / 2;
    if (contrastRatio(hsl(hue, saturation, middle), whitePanel) >= minimumWhiteContrast) readable = middle;
    else unreadable = middle;
  }
  return hsl(hue, saturation, readable);
}

function complement(hex) {
  const [hue, saturation, lightness] = hexToHsl(hex);
  return hsl(hue + 180, saturation, lightness);
}

/**
 * The accent tokens for a palette key (unknown keys: lavender) in a theme ("dark" or "white"):
 * { key, accent, negative, line, bg, ink, ring } where ring lists the colours of the Macro 1 ring and
 * the mascot: every stop of a gradient, else the accent and its negative.
 */
export function accentColours(key, theme) {
  const paletteKey = isAccentKey(key) ? key : defaultAccent;
  const palette = accents[paletteKey];
  const base = palette.colour ?? palette.stops[0];
  const baseNegative = palette.stops ? palette.stops.at(-1) : (palette.negative ?? complement(base));
  const white = theme === "white";
  const accent = white ? readableOnWhite(base) : base;
  const negative = white ? readableOnWhite(baseNegative) : baseNegative;
  const [hue] = hexToHsl(accent);
  const tokens = white
    ? { line: hsl(hue, 0.40, 0.80), bg: hsl(hue, 0.45, 0.94), ink: hsl(hue, 0.40, 0.97) }
    : {
      line: palette.line ?? hsl(hue, 0.30, 0.245),
      bg: palette.bg ?? hsl(hue, 0.55, 0.09),
      ink: palette.ink ?? hsl(hue, 0.60, 0.075),
    };
  return { key: paletteKey, accent, negative, ...tokens, ring: palette.stops ? [...palette.stops] : [accent, negative] };
}
