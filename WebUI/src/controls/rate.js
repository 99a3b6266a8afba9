// The LFO rate knob: free, it drags the rate in Hz with host gestures; synced, it steps through the
// divisions (each index change is already a whole gesture at the plug-in, so none is sent from
// here). A drag begun free ends its gesture when sync flips under it.
import { clampUnit, dragSpan } from "../dragmath.js";
import { text } from "../texts.js";
import { choiceText, rateText } from "../valuetext.js";
import { makeDial } from "./dial.js";
import { makeValueText, resetValueOf, steppingTarget } from "./common.js";
import { nameControl, nameKeyOf } from "./naming.js";
import { bindStepping } from "./stepping.js";
import { element as make } from "../dom.js";
import { endDrag, isDragging, resetGesture, valueDrag } from "./drag.js";
import { registerControl } from "./registry.js";
import { choiceParameter, describeSlider, markParameterIndex, sliderParameter, toggleParameter } from "./states.js";

export const syncedPosition = (index, count) => (count > 1 && index >= 0 ? index / (count - 1) : 0);

export function buildRateKnob(host) {
  const rate = sliderParameter(host.dataset.param);
  const division = choiceParameter(host.dataset.choice);
  const sync = toggleParameter(host.dataset.sync);
  const dial = makeDial(54);
  const value = makeValueText();
  const label = make("span", { className: "label ctl-label" });
  const owner = {};

  const render = () => {
    const synced = sync.on();
    const count = division.choices().length;
    if (synced) {
      dial.draw(syncedPosition(division.index(), count));
      value.textContent = choiceText(division.choices(), division.index());
    } else {
      dial.draw(rate.normalised());
      value.textContent = rateText(rate.plain());
    }
    label.textContent = text(synced ? "rate.division" : "rate.free");
    const divisions = { range: () => ({ start: 0, end: Math.max(0, count - 1) }), plain: () => division.index() };
    describeSlider(host, synced ? divisions : rate, value.textContent);
    markParameterIndex(host, synced ? division.state : rate.state);
    renewName();
  };
  const renewName = nameControl(host, () => text(nameKeyOf(sync.on() ? division.id : rate.id)));
  // Free, a step is a hundredth of the rate's range; synced, one division.
  const divisionStepping = { index: division.index, count: () => division.choices().length, select: division.set };
  const rateStepping = steppingTarget(rate);
  bindStepping(host, () => (sync.on() ? divisionStepping : rateStepping));

  host.addEventListener("pointerdown", (event) => {
    if (!sync.on()) {
      valueDrag(event, host, {
        owner, start: rate.normalised, span: (shift) => dragSpan({ shift }), write: rate.set, begin: rate.begin, end: rate.end,
      });
      return;
    }
    const count = division.choices().length;
    if (count < 2) return;
    let last = division.index();
    valueDrag(event, host, {
      owner,
      start: () => syncedPosition(division.index(), count),
      span: (shift) => dragSpan({ shift, sync: true }),
      write: (n) => {
        const index = Math.round(clampUnit(n) * (count - 1));
        if (index === last) return;
        last = index;
        division.set(index);
      },
    });
  });
  host.addEventListener("dblclick", () => { if (!sync.on()) resetGesture(rate, resetValueOf(rate)); });
  sync.onChange(() => {
    if (isDragging(owner)) endDrag(owner);
    render();
  });
  rate.onChange(render);
  division.onChange(render);
  host.classList.add("knob", "rate-knob");
  host.dataset.size = "small";
  host.append(dial.element, value, label);
  registerControl(rate.id, rate.state, render);
  registerControl(division.id, division.state, render);
  render();
}
