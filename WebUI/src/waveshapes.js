// The LFO wave icons' curves: one cycle of each wave as illustrated (random waves show four steps).
// These are pictures, not the sound's shapes. Pure: tests call it directly.

const fraction = (x) => x - Math.floor(x);
const hash = (k) => 2 * fraction(Math.sin(127.1 * k) * 43758.5453) - 1;
const smoothstep = (t) => t * t * (3 - 2 * t);
const randomSteps = 4;
const returnFrom = 0.95;

// A drop to the floor, a slow rise by `exponent`, and a smooth return over the last 5 %.
function duck(p, exponent) {
  if (p < returnFrom) return -1 + 1.6 * (p / returnFrom) ** exponent;
  return 0.6 + 0.4 * smoothstep((p - returnFrom) / (1 - returnFrom));
}

// A fall by `exponent` to the floor and a short rise at the end.
function gate(p, exponent) {
  if (p < returnFrom) return 2 * (1 - p / returnFrom) ** exponent - 1;
  return -1 + 2 * smoothstep((p - returnFrom) / (1 - returnFrom));
}

const shapes = {
  Sine: (p) => Math.sin(2 * Math.PI * p),
  Triangle: (p) => 1 - 4 * Math.abs(p - 0.5),
  Saw: (p) => 2 * p - 1,
  Square: (p) => (p < 0.5 ? 1 : -1),
  "S&H": (p) => hash(Math.min(randomSteps - 1, Math.floor(p * randomSteps))),
  "Smooth Rnd": (p) => {
    const k = Math.min(randomSteps - 1, Math.floor(p * randomSteps));
    const a = hash(k);
    return a + (hash(k + 1) - a) * smoothstep(p * randomSteps - k);
  },
  "Duck A": (p) => duck(p, 3),
  "Duck B": (p) => duck(p, 6),
  "Gate A": (p) => gate(p, 2),
  "Gate B": (p) => gate(p, 6),
};

export const hasWaveShape = (name) => Object.hasOwn(shapes, name);

/** The wave's value (-1 to 1) at `phase` cycles; unknown waves are the sine. */
export function waveValue(name, phase) {
  const shape = hasWaveShape(name) ? shapes[name] : shapes.Sine;
  return shape(Math.min(phase - Math.floor(phase), 0.9999));
}

/** An SVG path through `samples` points of the wave, fitted into width x height with a 1 px margin. */
export function wavePath(name, width, height, samples = 48) {
  if (!hasWaveShape(name)) return "";
  const shape = shapes[name];
  const middle = height / 2;
  const reach = middle - 1;
  const points = [];
  for (let i = 0; i <= samples; ++i) {
    const p = i / samples;
    points.push(`${(p * width).toFixed(2)},${(middle - reach * shape(Math.min(p, 0.9999))).toFixed(2)}`);
  }
  return `M${points.join("L")}`;
}
