// The relays' states as the controls use them: normalised values that stay inside [0, 1] before the
// range has arrived, choice indices that are -1 until the texts have, and listeners on both events.
import { comboBox, slider, toggle } from "../bridge.js";
import { clampUnit } from "../dragmath.js";

function listen(state, listener) {
  state.valueChangedEvent.addListener(listener);
  state.propertiesChangedEvent.addListener(listener);
}

export function sliderParameter(id) {
  const state = slider(id);
  return {
    id,
    state,
    normalised: () => {
      const n = state.getNormalisedValue();
      return Number.isFinite(n) ? clampUnit(n) : 0;
    },
    plain: () => state.getScaledValue(),
    range: () => state.properties,
    set: (n) => state.setNormalisedValue(clampUnit(n)),
    begin: () => state.sliderDragStarted(),
    end: () => state.sliderDragEnded(),
    onChange: (listener) => listen(state, listener),
  };
}

export function choiceParameter(id) {
  const state = comboBox(id);
  const choices = () => (Array.isArray(state.properties.choices) ? state.properties.choices : []);
  return {
    id,
    state,
    choices,
    index: () => (choices().length > 0 ? state.getChoiceIndex() : -1),
    set: (index) => state.setChoiceIndex(index),
    onChange: (listener) => listen(state, listener),
  };
}

export function toggleParameter(id) {
  const state = toggle(id);
  return {
    id,
    state,
    on: () => Boolean(state.getValue()),
    set: (on) => state.setValue(Boolean(on)),
    onChange: (listener) => listen(state, listener),
  };
}

// The parameter's index for the host's "control under the mouse", once the properties have it.
export function markParameterIndex(element, state) {
  const index = state.properties.parameterIndex;
  if (Number.isInteger(index) && index >= 0) element.setAttribute("data-parameter-index", String(index));
}

// Assistive technology reads a slider control as one: its range, its plain value and its text.
export function describeSlider(element, parameter, valueText) {
  const { start, end } = parameter.range();
  element.setAttribute("role", "slider");
  element.setAttribute("aria-valuemin", String(start));
  element.setAttribute("aria-valuemax", String(end));
  element.setAttribute("aria-valuenow", String(parameter.plain()));
  element.setAttribute("aria-valuetext", valueText);
}
