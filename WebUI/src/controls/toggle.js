// Switches: a toggle box with a lamp and a text for each state (the lamp takes the negative accent
// while off, so both states read), and a module's enable dot, which also dims the module when off.
import { element as make } from "../dom.js";
import { text } from "../texts.js";
import { makeLabel } from "./common.js";
import { nameParameter } from "./naming.js";
import { registerControl } from "./registry.js";
import { markParameterIndex, toggleParameter } from "./states.js";

// A switch to assistive technology: its name, and whether it is on.
function bindToggle(host, parameter, clickTarget, render) {
  const update = () => {
    render(parameter.on());
    clickTarget.setAttribute("aria-checked", String(parameter.on()));
    markParameterIndex(host, parameter.state);
  };
  clickTarget.setAttribute("role", "switch");
  nameParameter(clickTarget, parameter.id);
  clickTarget.addEventListener("click", () => parameter.set(!parameter.on()));
  parameter.onChange(update);
  registerControl(parameter.id, parameter.state, update);
  update();
}

export function buildToggle(host) {
  const parameter = toggleParameter(host.dataset.param);
  const lamp = make("span", { className: "lamp" });
  const caption = make("span", { className: "toggle-text" });
  const button = make("button", { className: "toggle-box" }, [lamp, caption]);
  host.classList.add("toggle");
  host.append(makeLabel(host).element, button);
  bindToggle(host, parameter, button, (on) => {
    button.classList.toggle("on", on);
    caption.textContent = text(on ? host.dataset.onKey : host.dataset.offKey);
  });
}

export function buildEnableDot(host) {
  const parameter = toggleParameter(host.dataset.param);
  const module = host.closest(".module");
  const dot = make("button", { className: "enable-dot", title: text("tip.enable") });
  host.classList.add("enable");
  host.append(dot);
  bindToggle(host, parameter, dot, (on) => {
    dot.classList.toggle("on", on);
    module?.classList.toggle("off", !on);
  });
}

// Any element with data-dim-param dims while that switch is off (THRESH while the follower follows).
export function bindDimming(element) {
  const parameter = toggleParameter(element.dataset.dimParam);
  const update = () => element.classList.toggle("dim", !parameter.on());
  parameter.onChange(update);
  update();
}
