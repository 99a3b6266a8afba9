// The noise band: one well with a low and a high handle a quarter of the range apart at least. A
// press picks a handle, the nearer one or the whole band; a stored pair closer than the gap is
// written back as the pair shown, as part of the same gesture.
import { bandTarget, effectivePair, faderHandle, moveBand, violatesGap } from "../dragmath.js";
import { element as make } from "../dom.js";
import { valueText } from "../valuetext.js";
import { makeLabel, resetValueOf } from "./common.js";
import { nameParameter } from "./naming.js";
import { bindStepping } from "./stepping.js";
import { startDrag, windowScale } from "./drag.js";
import { placeHandle, wellTravel } from "./slider.js";
import { registerControl } from "./registry.js";
import { describeSlider, markParameterIndex, sliderParameter } from "./states.js";

export function buildBandFader(host) {
  const low = sliderParameter(host.dataset.param);
  const high = sliderParameter(host.dataset.paramHigh);
  const lowHandle = make("div", { className: "fader-handle band-low" });
  const highHandle = make("div", { className: "fader-handle band-high" });
  const band = make("div", { className: "band-fill" });
  const well = make("div", { className: "fader-well" }, [band, lowHandle, highHandle]);
  const label = makeLabel(host);

  const render = () => {
    const { a, b } = effectivePair(low.normalised(), high.normalised());
    placeHandle(lowHandle, a);
    placeHandle(highHandle, b);
    band.style.bottom = `calc(${a * 100}% + ${faderHandle / 2 - faderHandle * a}px)`;
    band.style.top = `calc(${(1 - b) * 100}% + ${faderHandle / 2 - faderHandle * (1 - b)}px)`;
    const text = (parameter) => valueText({ unit: "hz", v: parameter.plain(), n: parameter.normalised(), range: parameter.range() });
    host.title = `${text(low)} – ${text(high)}`;
    describeSlider(lowHandle, low, text(low));
    describeSlider(highHandle, high, text(high));
    markParameterIndex(host, low.state);
  };

  // What a press or a wheel notch at the pointer moves: "low", "high" or "band".
  const targetAt = (event) => {
    const { a, b } = effectivePair(low.normalised(), high.normalised());
    const scale = windowScale(well);
    const fromBottom = (scale.box.bottom * scale.rect - event.clientY) / scale.layout;
    return bandTarget({ a, b, y: fromBottom, wellHeight: well.offsetHeight });
  };

  // Wheel and keys move a handle, or the band, within the gap, each as its own gesture.
  const stepping = (target) => {
    const moved = target === "band" ? [low, high] : [target === "low" ? low : high];
    return {
      normalised: () => effectivePair(low.normalised(), high.normalised())[target === "high" ? "b" : "a"],
      set(n) {
        const { a, b } = effectivePair(low.normalised(), high.normalised());
        const pair = moveBand(target, a, b, n - (target === "high" ? b : a));
        if (target !== "high") low.set(pair.low);
        if (target !== "low") high.set(pair.high);
      },
      range: () => low.range(),
      begin: () => { for (const parameter of moved) parameter.begin(); },
      end: () => { for (const parameter of moved) parameter.end(); },
      reset: target === "band" ? null : () => resetValueOf(target === "low" ? low : high),
    };
  };
  const steppers = { low: stepping("low"), high: stepping("high"), band: stepping("band") };
  bindStepping(lowHandle, steppers.low);
  bindStepping(highHandle, steppers.high);
  bindStepping(well, steppers.band, { keys: false, wheelTarget: (event) => steppers[targetAt(event)] });
  nameParameter(lowHandle, low.id);
  nameParameter(highHandle, high.id);

  well.addEventListener("pointerdown", (event) => {
    const { a, b } = effectivePair(low.normalised(), high.normalised());
    const target = targetAt(event);
    const correcting = violatesGap(low.normalised(), high.normalised());
    const moved = correcting || target === "band" ? [low, high] : [target === "low" ? low : high];
    const travel = wellTravel(well);
    const startY = event.clientY;
    startDrag(event, well, {
      begin() {
        for (const parameter of moved) parameter.begin();
        if (correcting) {
          low.set(a);
          high.set(b);
        }
      },
      move(moveEvent) {
        const pair = moveBand(target, a, b, (startY - moveEvent.clientY) / travel);
        if (target !== "high") low.set(pair.low);
        if (target !== "low") high.set(pair.high);
      },
      end() { for (const parameter of moved) parameter.end(); },
    }, { beginNow: correcting });
  });
  well.addEventListener("dblclick", () => {
    for (const parameter of [low, high]) parameter.begin();
    low.set(resetValueOf(low));
    high.set(resetValueOf(high));
    for (const parameter of [low, high]) parameter.end();
  });

  host.classList.add("fader", "bandfader");
  host.append(well, label.element);
  for (const parameter of [low, high]) {
    parameter.onChange(render);
    registerControl(parameter.id, parameter.state, render);
  }
  render();
}
