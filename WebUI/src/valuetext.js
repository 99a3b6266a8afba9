// What controls show: value texts by unit, short choice labels, the cutoff as a note and the macro
// texts. Pure: tests call it directly. toFixed never depends on the locale.

const shortLabels = {
  "Low Cut": "LCUT", Bandpass: "BP", "High Cut": "HCUT",
  White: "WHT", Pink: "PNK", Brown: "BRN",
  Standard: "STD", Crackle: "CRKL", Dust: "DUST", Pops: "POPS", Storm: "STORM",
  Sine: "SIN", Triangle: "TRI", Saw: "SAW", Square: "SQR", "S&H": "S/H", "Smooth Rnd": "RND",
  "Duck A": "DKA", "Duck B": "DKB", "Gate A": "GTA", "Gate B": "GTB",
  Clean: "CLEAN", Comb: "COMB", Bite: "BITE", Deep: "DEEP", Bright: "BRIGHT", Aggressive: "AGGRO",
  Soft: "SOFT", Pre: "PRE", Post: "POST", "12 dB/oct": "12", "24 dB/oct": "24",
};

// Note values ("1/4", "1/8.", "1/16T") read best as they are.
const noteValue = /^1\/\d+[.T]?$/;

export const missingText = "--";

export function shortLabel(choice) {
  const text = String(choice);
  if (Object.hasOwn(shortLabels, text)) return shortLabels[text];
  if (noteValue.test(text)) return text;
  return text.slice(0, 3).toUpperCase();
}

/** The choice's text, or "--" while the texts have not arrived (an index of -1 or beyond the list). */
export function choiceText(choices, index) {
  return Array.isArray(choices) && Number.isInteger(index) && index >= 0 && index < choices.length
    ? String(choices[index]) : missingText;
}

/** The cell order data-order asks for ("2,1,0"), or the natural one when it is not a permutation of the indices. */
export function cellOrder(orderText, count) {
  const natural = Array.from({ length: count }, (_, i) => i);
  if (!orderText) return natural;
  const order = orderText.split(",").map(Number);
  const isPermutation = order.length === count && natural.every((i) => order.includes(i));
  return isPermutation ? order : natural;
}

// Rounded first, so that a value that shows as zero never carries a sign ("-0.0", "+0.0").
function signed(value, decimals, plusAtZero = false) {
  const factor = 10 ** decimals;
  const rounded = Math.round(value * factor) / factor || 0;
  const sign = rounded > 0 || (plusAtZero && rounded === 0) ? "+" : "";
  return sign + rounded.toFixed(decimals);
}

const percent = (fraction) => `${Math.round(fraction * 100)}%`;

/**
 * The text of a continuous value. unit: "hz", "ms", "db", "pct", "pos", "tiltdb" or "" (none);
 * v the plain value, n the normalised one, range {start, end}; box: the compact value-box form.
 */
export function valueText({ unit = "", v, n, range, box = false }) {
  if (!Number.isFinite(v)) return missingText;
  switch (unit) {
    // The unit changes where the rounded number would reach 1000: never "1000 Hz" or "1000 ms".
    case "hz":
      if (v >= 999.5) return box ? `${(v / 1000).toFixed(1)}k` : `${(v / 1000).toFixed(2)} kHz`;
      return box ? `${Math.round(v)}` : `${Math.round(v)} Hz`;
    case "ms":
      if (v >= 999.5) return box ? `${(v / 1000).toFixed(1)}s` : `${(v / 1000).toFixed(2)} s`;
      if (box) return `${Math.round(v)}ms`;
      return v < 10 ? `${v.toFixed(1)} ms` : `${Math.round(v)} ms`;
    case "db":
      return `${signed(v, 1)} dB`;
    case "pct":
      return percent(v);
    case "pos":
      return percent(n);
    case "tiltdb":
      return `${signed(v * 12, 1, true)} dB`;
    default:
      if (range?.start === -1 && range?.end === 1) return signed(v, 2);
      if (range?.start === 0 && range?.end === 1) return percent(v);
      return v.toFixed(2);
  }
}

/** A rate knob's free-running text: 2 decimals in Hz, kHz from 1000 as for "hz". */
export function rateText(v) {
  if (!Number.isFinite(v)) return missingText;
  return v >= 999.995 ? `${(v / 1000).toFixed(2)} kHz` : `${v.toFixed(2)} Hz`;
}

const noteNames = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

/** A frequency as the nearest note with its octave and, when off, the cents ("A4", "C#3 +12"). */
export function noteText(frequency) {
  if (!(frequency > 0) || !Number.isFinite(frequency)) return missingText;
  const midi = 69 + 12 * Math.log2(frequency / 440);
  const key = Math.round(midi);
  const cents = Math.round(100 * (midi - key)) || 0;
  const name = noteNames[((key % 12) + 12) % 12] + (Math.floor(key / 12) - 1);
  return cents === 0 ? name : `${name} ${cents > 0 ? "+" : ""}${cents}`;
}

export const isCombModel = (choice) => /comb/i.test(String(choice ?? ""));

/** A macro's text: percent of the range when unipolar, signed percent from the centre when bipolar. */
export function macroText(n, bipolar) {
  if (!Number.isFinite(n)) return missingText;
  if (!bipolar) return `${Math.round(100 * n)}%`;
  const value = Math.round(200 * (n - 0.5)) || 0;
  return `${value >= 0 ? "+" : ""}${value}%`;
}
