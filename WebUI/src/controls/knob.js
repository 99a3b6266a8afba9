// Knobs and value boxes: a continuous parameter dragged vertically (200 px for the range, 700 with
// Shift) and reset by a double-click. A knob shows a dial, its value and its label; a box only the value.
import { dragSpan } from "../dragmath.js";
import { isCombModel, noteText, choiceText, valueText } from "../valuetext.js";
import { makeDial } from "./dial.js";
import { makeLabel, makeValueText, resetValueOf, steppingTarget } from "./common.js";
import { resetGesture, valueDrag } from "./drag.js";
import { nameParameter } from "./naming.js";
import { bindStepping } from "./stepping.js";
import { registerControl } from "./registry.js";
import { choiceParameter, describeSlider, markParameterIndex, sliderParameter } from "./states.js";

const knobSizes = { normal: 66, small: 54 };

/**
 * Makes `host` drag, step (wheel and keys) and reset `parameter`, and names it: shared by every
 * vertically dragged slider control.
 */
export function bindVerticalDrag(host, parameter, { span = (shift) => dragSpan({ shift }), reset = () => resetValueOf(parameter) } = {}) {
  host.addEventListener("pointerdown", (event) => valueDrag(event, host, {
    start: parameter.normalised, span, write: parameter.set, begin: parameter.begin, end: parameter.end,
  }));
  host.addEventListener("dblclick", () => resetGesture(parameter, reset()));
  bindStepping(host, steppingTarget(parameter, reset));
  nameParameter(host, parameter.id);
}

// The cutoff shows a note in the Comb model when the settings ask for it (data-comb-value on body).
function combNoteDisplay(render) {
  const model = choiceParameter("filterChar");
  model.onChange(render);
  new MutationObserver(render).observe(document.body, { attributes: true, attributeFilter: ["data-comb-value"] });
  return () => document.body.dataset.combValue === "note" && isCombModel(choiceText(model.choices(), model.index()));
}

// A value box shows the compact form ("1.0k", "35ms"); a reader is told the full one.
function formatter(host, parameter, { box = host.dataset.kind === "box" } = {}) {
  const unit = host.dataset.unit ?? "";
  return () => valueText({ unit, v: parameter.plain(), n: parameter.normalised(), range: parameter.range(), box });
}

export function buildKnob(host) {
  const parameter = sliderParameter(host.dataset.param);
  const dial = makeDial(knobSizes[host.dataset.size] ?? knobSizes.normal);
  const value = makeValueText();
  const label = makeLabel(host, () => String(parameter.range().name ?? "").toUpperCase());
  const bipolar = "bipolar" in host.dataset;
  const format = formatter(host, parameter);
  let showNote = () => false;
  const render = () => {
    dial.draw(parameter.normalised(), bipolar ? 0.5 : 0);
    value.textContent = showNote() ? noteText(parameter.plain()) : format();
    describeSlider(host, parameter, value.textContent);
    label.refresh();
    markParameterIndex(host, parameter.state);
  };
  if ("combNote" in host.dataset) showNote = combNoteDisplay(render);
  host.classList.add("knob");
  host.append(dial.element, value, label.element);
  bindVerticalDrag(host, parameter);
  parameter.onChange(render);
  registerControl(parameter.id, parameter.state, render, dial.setRings);
  render();
}

export function buildValueBox(host) {
  const parameter = sliderParameter(host.dataset.param);
  const value = makeValueText();
  const label = makeLabel(host);
  const format = formatter(host, parameter);
  const spoken = formatter(host, parameter, { box: false });
  const render = () => {
    value.textContent = format();
    describeSlider(host, parameter, spoken());
    markParameterIndex(host, parameter.state);
  };
  host.classList.add("valuebox");
  host.append(value, label.element);
  bindVerticalDrag(host, parameter);
  parameter.onChange(render);
  registerControl(parameter.id, parameter.state, render);
  render();
}
