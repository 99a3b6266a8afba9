// Sliders whose travel is their own size: the horizontal slider (its track's width) and the
// vertical fader (its well's height less the handle). Travel counts in window pixels at any scale.
import { dragSpan, faderHandle, normalisedOf } from "../dragmath.js";
import { element as make } from "../dom.js";
import { valueText } from "../valuetext.js";
import { makeLabel, makeValueText, resetValueOf, steppingTarget } from "./common.js";
import { resetGesture, valueDrag, windowScale } from "./drag.js";
import { nameControl, nameKeyOf, nameParameter } from "./naming.js";
import { bindStepping } from "./stepping.js";
import { text } from "../texts.js";
import { registerControl } from "./registry.js";
import { choiceParameter, describeSlider, markParameterIndex, sliderParameter } from "./states.js";

export function buildHorizontalSlider(host) {
  const parameter = sliderParameter(host.dataset.param);
  const track = make("div", { className: "hslider-track" }, [make("div", { className: "hslider-fill" }), make("div", { className: "hslider-handle" })]);
  const value = makeValueText();
  const label = makeLabel(host, () => String(parameter.range().name ?? "").toUpperCase());
  const render = () => {
    const n = parameter.normalised();
    track.style.setProperty("--n", String(n));
    value.textContent = valueText({ unit: host.dataset.unit ?? "", v: parameter.plain(), n, range: parameter.range() });
    describeSlider(host, parameter, value.textContent);
    label.refresh();
    markParameterIndex(host, parameter.state);
  };
  host.classList.add("hslider");
  host.append(label.element, track, value);
  track.addEventListener("pointerdown", (event) => {
    const travel = track.offsetWidth * windowScale(track).layout;
    valueDrag(event, track, {
      axis: "x", start: parameter.normalised, span: (shift) => dragSpan({ shift, travel }),
      write: parameter.set, begin: parameter.begin, end: parameter.end,
    });
  });
  track.addEventListener("dblclick", () => resetGesture(parameter, resetValueOf(parameter)));
  bindStepping(host, steppingTarget(parameter));
  nameParameter(host, parameter.id);
  parameter.onChange(render);
  registerControl(parameter.id, parameter.state, render);
  render();
}

/** Window pixels of handle travel in a vertical well. */
export const wellTravel = (well) => (well.offsetHeight - faderHandle) * windowScale(well).layout;

// The handle's bottom edge for n: its centre sits at n x 100 % + (6 - 12 n) px from the well's bottom.
export const placeHandle = (handle, n) => { handle.style.bottom = `calc(${n * 100}% - ${faderHandle * n}px)`; };

// A fader bound to two parameters (data-crackle-param) edits the one the noise model selects.
function faderParameters(host) {
  const standard = sliderParameter(host.dataset.param);
  const unitOf = (parameter) => (parameter === standard ? host.dataset.unit : host.dataset.crackleUnit) ?? "";
  if (!host.dataset.crackleParam) return { selected: () => standard, all: [standard], unitOf };
  const crackle = sliderParameter(host.dataset.crackleParam);
  const model = choiceParameter("noiseModel");
  return { selected: () => (model.index() === 1 ? crackle : standard), all: [standard, crackle], model, unitOf };
}

export function buildFader(host) {
  const parameters = faderParameters(host);
  const handle = make("div", { className: "fader-handle" });
  const fill = make("div", { className: "fader-fill" });
  const well = make("div", { className: "fader-well" }, [fill, handle]);
  const label = makeLabel(host);
  // A fixed double-click value: plain (data-reset) or normalised (data-reset-normalised).
  const resetValue = (parameter) => ("resetNormalised" in host.dataset
    ? Number(host.dataset.resetNormalised)
    : ("reset" in host.dataset ? normalisedOf(Number(host.dataset.reset), parameter.range()) : resetValueOf(parameter)));
  const render = () => {
    const parameter = parameters.selected();
    const n = parameter.normalised();
    placeHandle(handle, n);
    fill.style.height = `calc(${n * 100}% + ${faderHandle / 2 - faderHandle * n}px)`;
    host.title = valueText({ unit: parameters.unitOf(parameter), v: parameter.plain(), n, range: parameter.range() });
    describeSlider(host, parameter, host.title);
    markParameterIndex(host, parameter.state);
    renewName();
  };
  // A fader bound to two parameters is named after the one it edits.
  const renewName = nameControl(host, () => text(nameKeyOf(parameters.selected().id)));
  host.classList.add("fader");
  host.append(well, label.element);
  well.addEventListener("pointerdown", (event) => {
    const parameter = parameters.selected();
    const travel = wellTravel(well);
    valueDrag(event, well, {
      start: parameter.normalised, span: (shift) => dragSpan({ shift, travel }),
      write: parameter.set, begin: parameter.begin, end: parameter.end,
    });
  });
  well.addEventListener("dblclick", () => {
    const parameter = parameters.selected();
    resetGesture(parameter, resetValue(parameter));
  });
  bindStepping(host, () => steppingTarget(parameters.selected(), () => resetValue(parameters.selected())));
  for (const parameter of parameters.all) {
    parameter.onChange(render);
    registerControl(parameter.id, parameter.state, render);
  }
  parameters.model?.onChange(render);
  render();
}
