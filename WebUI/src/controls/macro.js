// Macros: the knob in the MACROS panel, the polarity switch, and the value boxes under the
// visualiser. Unipolar while the polarity is off (0 to 100 %, arc from the start), bipolar while on
// (signed from the centre). A double-click and a polarity flip both set the neutral position.
import { dragSpan } from "../dragmath.js";
import { element as make } from "../dom.js";
import { text } from "../texts.js";
import { macroText } from "../valuetext.js";
import { makeDial } from "./dial.js";
import { makeValueText, steppingTarget } from "./common.js";
import { nameControl } from "./naming.js";
import { bindStepping } from "./stepping.js";
import { macroIndexOf, shownName } from "./macronames.js";
import { resetGesture, valueDrag } from "./drag.js";
import { registerControl } from "./registry.js";
import { describeSlider, markParameterIndex, sliderParameter, toggleParameter } from "./states.js";

export const neutralPosition = (bipolar) => (bipolar ? 0.5 : 0);

/** The slider and its polarity, by the macro's ID ("macro2" and "macro2Pol"). */
export function macroParameters(id) {
  return { macro: sliderParameter(id), polarity: toggleParameter(`${id}Pol`) };
}

/**
 * Drag, Shift, wheel, keys and double-click as for knobs, with the macro's own neutral position;
 * `control` (the element with the focus and the name) holds `target` (the element pressed).
 */
export function bindMacroDrag(target, { macro, polarity }, control = target) {
  const neutral = () => neutralPosition(polarity.on());
  target.addEventListener("pointerdown", (event) => valueDrag(event, target, {
    start: macro.normalised, span: (shift) => dragSpan({ shift }), write: macro.set, begin: macro.begin, end: macro.end,
  }));
  target.addEventListener("dblclick", () => resetGesture(macro, neutral()));
  bindStepping(control, steppingTarget(macro, neutral));
  nameControl(control, () => shownName(macroIndexOf(macro.id)));
}

export const macroValueText = ({ macro, polarity }) => macroText(macro.normalised(), polarity.on());

function bindMacroRender(host, parameters, render) {
  const update = () => {
    render();
    describeSlider(host, parameters.macro, macroValueText(parameters));
    markParameterIndex(host, parameters.macro.state);
  };
  parameters.macro.onChange(update);
  parameters.polarity.onChange(update);
  registerControl(parameters.macro.id, parameters.macro.state, update);
  update();
}

export function buildMacroKnob(host) {
  const parameters = macroParameters(host.dataset.param);
  const dial = makeDial(54);
  const value = makeValueText();
  const label = make("span", { className: "label ctl-label", text: parameters.macro.id.toUpperCase() });
  host.classList.add("knob", "macro-knob");
  host.dataset.size = "small";
  host.append(dial.element, value, label);
  bindMacroDrag(host, parameters);
  bindMacroRender(host, parameters, () => {
    const bipolar = parameters.polarity.on();
    dial.draw(parameters.macro.normalised(), neutralPosition(bipolar));
    value.textContent = macroValueText(parameters);
  });
}

export function buildMacroBox(host) {
  const parameters = macroParameters(host.dataset.param);
  const value = makeValueText();
  const name = make("span", { className: "macro-name" });
  name.dataset.macroName = host.dataset.param;
  host.classList.add("valuebox", "macro-box");
  host.append(value, name);
  bindMacroDrag(value, parameters, host);
  bindMacroRender(host, parameters, () => { value.textContent = macroValueText(parameters); });
}

// One arrow to the right while unipolar; a double arrow, its left half in the negative accent, while bipolar.
export function buildPolarity(host) {
  const parameters = macroParameters(host.dataset.macro);
  const left = make("span", { className: "pol-left", text: "◂" });
  const right = make("span", { className: "pol-right", text: "▸" });
  const button = make("button", { className: "polarity", title: text("tip.polarity") }, [left, right]);
  // The flip and the new neutral position are one action: the switch changes inside the macro's gesture.
  button.addEventListener("click", () => {
    const bipolar = !parameters.polarity.on();
    parameters.macro.begin();
    parameters.polarity.set(bipolar);
    parameters.macro.set(neutralPosition(bipolar));
    parameters.macro.end();
  });
  button.setAttribute("role", "switch");
  nameControl(button, () => text("name.polarity"), { where: () => shownName(macroIndexOf(parameters.macro.id)) });
  host.classList.add("polarity-host");
  host.append(button);
  const update = () => {
    button.classList.toggle("bipolar", parameters.polarity.on());
    button.setAttribute("aria-checked", String(parameters.polarity.on()));
    markParameterIndex(host, parameters.polarity.state);
  };
  parameters.polarity.onChange(update);
  registerControl(parameters.polarity.id, parameters.polarity.state, update);
  update();
}
