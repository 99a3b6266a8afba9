// The knob's face: a 300-degree arc from 210 to 510 degrees (0 at the top, clockwise), the value
// arc from the start or from the centre, and a pointer; inside it the modulation rings. SVG, redrawn
// only when its value or its rings change.
const svgNamespace = "http://www.w3.org/2000/svg";
const sweepStart = 210;
const sweep = 300;

export const dialAngle = (n) => sweepStart + sweep * n;

function point(centre, radius, degrees) {
  const radians = (degrees * Math.PI) / 180;
  return [centre + radius * Math.sin(radians), centre - radius * Math.cos(radians)];
}

/** An SVG arc path clockwise from one angle to another (degrees, 0 at the top). */
export function arcPath(centre, radius, from, to) {
  if (to - from < 0.01) return "";
  const [x0, y0] = point(centre, radius, from);
  const [x1, y1] = point(centre, radius, to);
  const large = to - from > 180 ? 1 : 0;
  return `M${x0.toFixed(2)} ${y0.toFixed(2)}A${radius} ${radius} 0 ${large} 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`;
}

function svgElement(tag, attributes) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

const modulationInset = 4.5;
const macroInset = 9;
const macroDotRadius = 2.1;
// The macro ring's solid arc is left out while base and current are this close (degrees).
const macroArcMinimum = 0.3;

const rangeArc = (centre, radius, low, high) => arcPath(centre, radius, dialAngle(Math.min(low, high)), dialAngle(Math.max(low, high)));

/**
 * A dial of `size` px; draw(n, from) paints the value arc from `from` (0 or 0.5) to n, and
 * setRings({modulation, macro}) the rings of the modulation's range ({low, high}) and of the macros
 * ({low, high, current, base}), each normalised or null for none.
 */
export function makeDial(size) {
  const centre = size / 2;
  const radius = centre - 4;
  const svg = svgElement("svg", { class: "dial", width: size, height: size, viewBox: `0 0 ${size} ${size}`, "aria-hidden": "true" });
  const track = svgElement("path", { class: "dial-track", d: arcPath(centre, radius, sweepStart, sweepStart + sweep) });
  const fill = svgElement("path", { class: "dial-fill" });
  const pointer = svgElement("line", { class: "dial-pointer", x1: centre, y1: centre });
  const modulationArc = svgElement("path", { class: "dial-modring" });
  const macroTrack = svgElement("path", { class: "dial-macrotrack" });
  const macroArc = svgElement("path", { class: "dial-macroring" });
  const macroDot = svgElement("circle", { class: "dial-macrodot", r: macroDotRadius, visibility: "hidden" });
  svg.append(track, fill, modulationArc, macroTrack, macroArc, macroDot, pointer);
  return {
    element: svg,
    setRings({ modulation, macro }) {
      modulationArc.setAttribute("d", modulation ? rangeArc(centre, radius - modulationInset, modulation.low, modulation.high) : "");
      const macroRadius = radius - macroInset;
      macroTrack.setAttribute("d", macro ? rangeArc(centre, macroRadius, macro.low, macro.high) : "");
      const apart = macro && Math.abs(dialAngle(macro.current) - dialAngle(macro.base)) > macroArcMinimum;
      macroArc.setAttribute("d", apart ? rangeArc(centre, macroRadius, macro.base, macro.current) : "");
      macroDot.setAttribute("visibility", macro ? "visible" : "hidden");
      if (!macro) return;
      const [x, y] = point(centre, macroRadius, dialAngle(macro.current));
      macroDot.setAttribute("cx", x.toFixed(2));
      macroDot.setAttribute("cy", y.toFixed(2));
    },
    draw(n, from = 0) {
      const [a, b] = [dialAngle(Math.min(n, from)), dialAngle(Math.max(n, from))];
      fill.setAttribute("d", arcPath(centre, radius, a, b));
      const [x, y] = point(centre, radius - 6, dialAngle(n));
      pointer.setAttribute("x2", x.toFixed(2));
      pointer.setAttribute("y2", y.toFixed(2));
    },
  };
}
