// Lists that open over the page (dropdowns, the routing slots' target choosers) open where they fit
// inside the plug-in, which clips everything at its edges: below their button when there is room,
// else above, else on the roomier side, scrolling within it; and shifted sideways to stay inside.
//
//   button.addEventListener("click", () => { list.hidden = false; placeList(list, button); });
import { boxInPlugin, pluginArea } from "./plugingeometry.js";

export const popoverMargin = 4;

/**
 * Where a popover of `size` ({width, height}, design px) goes beside `anchor` ({left, top, right,
 * bottom}) in an area `area` ({width, height}): {left, top, maxHeight, above}, maxHeight null when
 * the whole list fits. Pure: tests call it directly.
 */
export function listPlacement({ anchor, size, area, margin = popoverMargin }) {
  const below = area.height - margin - anchor.bottom;
  const above = anchor.top - margin;
  const opensAbove = size.height > below && (size.height <= above || above > below);
  const room = Math.max(0, opensAbove ? above : below);
  const height = Math.min(size.height, room);
  const top = opensAbove ? anchor.top - height : anchor.bottom;
  const rightmost = area.width - margin - size.width;
  const left = Math.max(margin, Math.min(anchor.left, rightmost));
  return { left, top, maxHeight: size.height > room ? room : null, above: opensAbove };
}

/** Places the shown, absolutely positioned `popover` beside `anchor`, both elements of the page. */
export function placeList(popover, anchor) {
  const area = pluginArea();
  popover.style.maxHeight = "";
  popover.style.left = "0px";
  popover.style.top = "0px";
  const place = listPlacement({
    anchor: boxInPlugin(anchor),
    size: { width: popover.offsetWidth, height: popover.offsetHeight },
    area: { width: area.clientWidth, height: area.clientHeight },
  });
  // Positions are relative to the popover's containing block, measured where it now stands.
  const origin = boxInPlugin(popover);
  popover.style.left = `${place.left - origin.left}px`;
  popover.style.top = `${place.top - origin.top}px`;
  if (place.maxHeight !== null) popover.style.maxHeight = `${place.maxHeight}px`;
  popover.classList.toggle("above", place.above);
}
