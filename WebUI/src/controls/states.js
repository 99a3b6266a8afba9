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
// A new range (the first description, or a control that now edits another parameter) is written
// at once; a new value follows at most four times a second, so host automation does not flood a
// reader and a moving control costs little.
const describeEveryMs = 250;
const descriptions = new WeakMap();

function writeDescription(element, record) {
  const { start, end, now, text } = record.values;
  element.setAttribute("aria-valuemin", start);
  element.setAttribute("aria-valuemax", end);
  element.setAttribute("aria-valuenow", now);
  element.setAttribute("aria-valuetext", text);
  record.at = performance.now();
  record.timer = null;
}

export function describeSlider(element, parameter, valueText) {
  const { start, end } = parameter.range();
  let record = descriptions.get(element);
  if (!record) {
    record = { at: -Infinity, timer: null, values: null };
    descriptions.set(element, record);
    element.setAttribute("role", "slider");
    element.tabIndex = 0;
  }
  const rangeChanged = record.values?.start !== String(start) || record.values?.end !== String(end);
  record.values = { start: String(start), end: String(end), now: String(parameter.plain()), text: valueText };
  if (rangeChanged) {
    clearTimeout(record.timer);
    writeDescription(element, record);
    return;
  }
  if (record.timer !== null) return;
  const wait = record.at + describeEveryMs - performance.now();
  if (wait <= 0) writeDescription(element, record);
  else record.timer = setTimeout(() => writeDescription(element, record), wait);
}
