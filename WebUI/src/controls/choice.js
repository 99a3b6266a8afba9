// Choice controls, built from the choice texts when they arrive and rebuilt when their number
// changes: segmented cells (in the markup's order), a cycle that steps on, and a dropdown list.
import { element as make } from "../dom.js";
import { onAnyClick } from "../pagekeys.js";
import { placeList } from "../popover.js";
import { cellOrder, choiceText, shortLabel, missingText } from "../valuetext.js";
import { makeLabel } from "./common.js";
import { registerControl } from "./registry.js";
import { choiceParameter, markParameterIndex } from "./states.js";

// Runs build() whenever the number of choices changes, then render() on every event.
function bindChoice(host, parameter, build, render) {
  let builtFor = -1;
  const update = () => {
    const count = parameter.choices().length;
    if (count !== builtFor) {
      builtFor = count;
      build(parameter.choices());
    }
    render();
    markParameterIndex(host, parameter.state);
  };
  parameter.onChange(update);
  registerControl(parameter.id, parameter.state, update);
  update();
}

export function buildSegmented(host) {
  const parameter = choiceParameter(host.dataset.param);
  const cells = make("div", { className: "seg-cells" });
  host.classList.add("segmented");
  host.append(makeLabel(host).element, cells);
  bindChoice(host, parameter, (choices) => {
    cells.replaceChildren(...cellOrder(host.dataset.order, choices.length).map((index) => {
      const cell = make("button", { className: "seg-cell", text: shortLabel(choices[index]), title: String(choices[index]), onClick: () => parameter.set(index) });
      cell.dataset.index = String(index);
      return cell;
    }));
  }, () => {
    const current = parameter.index();
    for (const cell of cells.children) cell.classList.toggle("on", Number(cell.dataset.index) === current);
  });
}

export function buildCycle(host) {
  const parameter = choiceParameter(host.dataset.param);
  const cell = make("button", { className: "cycle-cell", onClick: () => {
    const count = parameter.choices().length;
    if (count > 0) parameter.set((Math.max(0, parameter.index()) + 1) % count);
  } });
  host.classList.add("cycle");
  host.append(makeLabel(host).element, cell);
  bindChoice(host, parameter, () => {}, () => {
    const full = choiceText(parameter.choices(), parameter.index());
    cell.textContent = full === missingText ? "" : shortLabel(full);
    cell.title = full === missingText ? "" : full;
  });
}

// ---------------------------------------------------------------- dropdowns

const openLists = new Set();

/** Records an open list (its close function, with close.owner its element), closing every other one. */
export function listOpened(close) {
  for (const other of [...openLists]) if (other !== close) other();
  openLists.add(close);
}

export const listClosed = (close) => openLists.delete(close);

// A click anywhere else closes every open list.
onAnyClick((event) => {
  for (const close of [...openLists]) if (!close.owner.contains(event.target)) close();
});

/** decorate(element, choice, where) may add a picture (the wave icons) to the button and the items. */
export function buildDropdown(host, decorate = null) {
  const parameter = choiceParameter(host.dataset.param);
  const buttonText = make("span", { className: "dropdown-text" });
  const button = make("button", { className: "dropdown-button" }, [buttonText]);
  const list = make("div", { className: "dropdown-list" });
  list.hidden = true;
  const close = () => {
    list.hidden = true;
    listClosed(close);
  };
  close.owner = host;
  button.addEventListener("click", () => {
    if (!list.hidden) {
      close();
      return;
    }
    listOpened(close);
    list.hidden = false;
    placeList(list, button);
  });
  host.classList.add("dropdown");
  host.append(makeLabel(host).element, button, list);
  bindChoice(host, parameter, (choices) => {
    list.replaceChildren(...choices.map((choice, index) => {
      const item = make("button", { className: "dropdown-item", title: String(choice), onClick: () => {
        parameter.set(index);
        close();
      } }, [make("span", { text: String(choice) })]);
      item.dataset.index = String(index);
      decorate?.(item, String(choice), "list");
      return item;
    }));
  }, () => {
    const current = parameter.index();
    const full = choiceText(parameter.choices(), current);
    buttonText.textContent = full === missingText ? full : shortLabel(full);
    button.title = full === missingText ? "" : full;
    button.querySelector(".wave-icon")?.remove();
    if (full !== missingText) decorate?.(button, full, "button");
    for (const item of list.children) item.classList.toggle("on", Number(item.dataset.index) === current);
  });
}
