// Where things are in the plug-in's own (design) pixels, whatever the page zoom. Under CSS zoom the
// engines disagree on rectangles (Chromium reports them zoomed, WebKitGTK unzoomed) but agree on
// layout sizes, so the factor between the two is measured, never assumed.
export const pluginArea = () => document.querySelector(".plugin");

/** How many of getBoundingClientRect's pixels make one design pixel in this engine. */
export function rectFactor(area = pluginArea()) {
  return area.getBoundingClientRect().width / area.offsetWidth || 1;
}

/** `element`'s border box in design pixels from the plug-in area's inner top left corner. */
export function boxInPlugin(element) {
  const area = pluginArea();
  const areaBox = area.getBoundingClientRect();
  const factor = rectFactor(area);
  const box = element.getBoundingClientRect();
  const left = (box.left - areaBox.left) / factor - area.clientLeft;
  const top = (box.top - areaBox.top) / factor - area.clientTop;
  const width = box.width / factor;
  const height = box.height / factor;
  return { left, top, width, height, right: left + width, bottom: top + height };
}
