// Choice controls, built from the choice texts when they arrive and rebuilt when their number
// changes: segmented cells (in the markup's order), a cycle that steps on, and a dropdown list.
import { element as make } from "../dom.js";
import { onAnyClick, onEscape } from "../pagekeys.js";
import { placeList } from "../popover.js";
import { cellOrder, choiceText, shortLabel, missingText } from "../valuetext.js";
import { makeLabel } from "./common.js";
import { nameParameter } from "./naming.js";
import { registerControl } from "./registry.js";
import { bindStepping } from "./stepping.js";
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

// Segmented cells are a radio group: one stop in the Tab order (the chosen cell), arrows and the
// wheel move along the cells as they are drawn.
export function buildSegmented(host) {
  const parameter = choiceParameter(host.dataset.param);
  const cells = make("div", { className: "seg-cells" });
  cells.setAttribute("role", "radiogroup");
  nameParameter(cells, parameter.id);
  host.classList.add("segmented");
  host.append(makeLabel(host).element, cells);
  let order = [];
  const cellAt = (position) => cells.children[position];
  bindStepping(cells, {
    index: () => order.indexOf(parameter.index()),
    count: () => order.length,
    select(position) {
      parameter.set(order[position]);
      if (cells.contains(document.activeElement)) cellAt(position)?.focus();
    },
  });
  bindChoice(host, parameter, (choices) => {
    order = cellOrder(host.dataset.order, choices.length);
    cells.replaceChildren(...order.map((index) => {
      const cell = make("button", { className: "seg-cell", text: shortLabel(choices[index]), title: String(choices[index]), onClick: () => parameter.set(index) });
      cell.setAttribute("role", "radio");
      cell.setAttribute("aria-label", String(choices[index]));
      cell.dataset.index = String(index);
      return cell;
    }));
  }, () => {
    const current = parameter.index();
    for (const cell of cells.children) {
      const on = Number(cell.dataset.index) === current;
      cell.classList.toggle("on", on);
      cell.setAttribute("aria-checked", String(on));
      cell.tabIndex = on || (current < 0 && cell === cells.firstChild) ? 0 : -1;
    }
  });
}

// A cycle steps on with a click, Space or Enter; arrows and the wheel step either way. To a reader
// it is a spin button whose value is the choice's full text.
export function buildCycle(host) {
  const parameter = choiceParameter(host.dataset.param);
  const cell = make("button", { className: "cycle-cell", onClick: () => {
    const count = parameter.choices().length;
    if (count > 0) parameter.set((Math.max(0, parameter.index()) + 1) % count);
  } });
  cell.setAttribute("role", "spinbutton");
  cell.setAttribute("aria-valuemin", "0");
  nameParameter(cell, parameter.id);
  bindStepping(cell, { index: parameter.index, count: () => parameter.choices().length, select: parameter.set });
  host.classList.add("cycle");
  host.append(makeLabel(host).element, cell);
  bindChoice(host, parameter, () => {}, () => {
    const full = choiceText(parameter.choices(), parameter.index());
    cell.textContent = full === missingText ? "" : shortLabel(full);
    cell.title = full === missingText ? "" : full;
    cell.setAttribute("aria-valuemax", String(Math.max(0, parameter.choices().length - 1)));
    cell.setAttribute("aria-valuenow", String(Math.max(0, parameter.index())));
    cell.setAttribute("aria-valuetext", full === missingText ? "" : full);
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

// A click anywhere else closes every open list, and so does Escape.
onAnyClick((event) => {
  for (const close of [...openLists]) if (!close.owner.contains(event.target)) close();
});
onEscape(() => { for (const close of [...openLists]) close(); });

/**
 * Keys inside an open list of buttons: arrows move the focus along its entries (the enabled ones),
 * Home and End to its ends, Escape closes it and puts the focus back on its opener, Tab closes it.
 * Space and Enter press the focused entry as a click would.
 */
export function bindListKeys(list, { items, close, opener }) {
  list.addEventListener("keydown", (event) => {
    const entries = items().filter((item) => !item.disabled);
    const at = entries.indexOf(document.activeElement);
    const focusAt = (index) => entries[Math.min(entries.length - 1, Math.max(0, index))]?.focus();
    switch (event.key) {
      case "ArrowDown": case "ArrowRight": focusAt(at + 1); break;
      case "ArrowUp": case "ArrowLeft": focusAt(at - 1); break;
      case "Home": focusAt(0); break;
      case "End": focusAt(entries.length - 1); break;
      case "Escape": close(); opener.focus(); break;
      case "Tab": close(); return;
      default: return;
    }
    event.preventDefault();
    event.stopPropagation();
  });
}

/** decorate(element, choice, where) may add a picture (the wave icons) to the button and the items. */
export function buildDropdown(host, decorate = null) {
  const parameter = choiceParameter(host.dataset.param);
  const buttonText = make("span", { className: "dropdown-text" });
  const button = make("button", { className: "dropdown-button" }, [buttonText]);
  const list = make("div", { className: "dropdown-list" });
  list.id = `list-${parameter.id}`;
  list.setAttribute("role", "listbox");
  list.hidden = true;
  button.setAttribute("role", "combobox");
  button.setAttribute("aria-haspopup", "listbox");
  button.setAttribute("aria-controls", list.id);
  button.setAttribute("aria-expanded", "false");
  nameParameter(button, parameter.id);
  nameParameter(list, parameter.id);
  const close = () => {
    list.hidden = true;
    button.setAttribute("aria-expanded", "false");
    listClosed(close);
  };
  close.owner = host;
  const open = () => {
    listOpened(close);
    list.hidden = false;
    button.setAttribute("aria-expanded", "true");
    placeList(list, button);
  };
  button.addEventListener("click", () => {
    if (!list.hidden) {
      close();
      return;
    }
    open();
    // Opened from the keyboard, the focus goes to the chosen entry, so the arrows walk the list.
    if (button.matches(":focus-visible")) (list.querySelector(".on") ?? list.firstElementChild)?.focus();
  });
  // Closed, the wheel and the arrows step through the choices without opening the list.
  bindStepping(button, { index: parameter.index, count: () => parameter.choices().length, select: parameter.set }, { enabled: () => list.hidden });
  bindListKeys(list, { items: () => [...list.children], close, opener: button });
  host.classList.add("dropdown");
  host.append(makeLabel(host).element, button, list);
  bindChoice(host, parameter, (choices) => {
    list.replaceChildren(...choices.map((choice, index) => {
      const item = make("button", { className: "dropdown-item", title: String(choice), onClick: () => {
        parameter.set(index);
        close();
        if (list.contains(document.activeElement) || document.activeElement === document.body) button.focus();
      } }, [make("span", { text: String(choice) })]);
      item.setAttribute("role", "option");
      item.tabIndex = -1;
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
    for (const item of list.children) {
      const on = Number(item.dataset.index) === current;
      item.classList.toggle("on", on);
      item.setAttribute("aria-selected", String(on));
    }
  });
}
