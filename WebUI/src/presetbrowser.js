// The preset browser overlay: search, the facet rail with its counts, and the result list with
// favourite stars, rename and delete. Filters and search live as long as the page.
//
// To a reader the list is a list of presets: each row's name is a button that loads it (the current
// one marked aria-current), beside its own star, REN and DEL buttons. The whole list is one Tab
// stop, the row the keyboard was last on: arrows, Home and End walk the rows, Tab goes on into that
// row's REN and DEL, Shift+Tab back to its star.
import { announce } from "./announce.js";
import { callNative } from "./bridge.js";
import { closeOnBackdropClick, element, isTextEntry, releaseFocus } from "./dom.js";
import { hold } from "./keyfocus.js";
import { anyFilterSet, emptyFilters, facetCounts, resultRows } from "./presetlogic.js";
import { onPresetState, presetState } from "./presetstate.js";
import { openRenameDialog } from "./savedialog.js";
import { text, textWith } from "./texts.js";

const deleteArmMs = 2500;

const byId = (id) => document.getElementById(id);
const overlay = () => byId("presetBrowser");

let filters = emptyFilters();
// Armed by key, not by row: a new state can re-sort the list between the two clicks.
let armedKey = "";
let disarmTimer = 0;
// The row holding the list's Tab stop, by key: a new state re-sorts and rebuilds the rows.
let tabStopKey = "";

// The parts of a row the keyboard can be on.
const rowParts = { name: ".row-name", star: ".row-star", rename: ".row-rename", delete: ".row-delete" };

export const browserOpen = () => !overlay().hidden;

const search = () => byId("preset-search");
const list = () => byId("preset-list");
const shownRows = () => [...list().querySelectorAll(".preset-row")];

export function closeBrowser() {
  if (!browserOpen()) return;
  releaseFocus(overlay());
  overlay().hidden = true;
  hold("browser", false);
  disarm();
}

// Opens on the current preset's row, with the search field ready for typing.
function openBrowser() {
  search().value = filters.search;
  tabStopKey = "";
  overlay().hidden = false;
  hold("browser", true);
  renderAll();
  scrollToCurrent();
  search().focus();
}

function scrollToCurrent() {
  const row = list().querySelector(".preset-row.current");
  if (row) list().scrollTop = row.offsetTop - (list().clientHeight - row.offsetHeight) / 2;
}

// Scrolls the list alone: scrollIntoView would also scroll the plug-in's own clipped boxes.
function revealRow(row) {
  const top = row.offsetTop;
  const bottom = top + row.offsetHeight;
  if (top < list().scrollTop) list().scrollTop = top;
  else if (bottom > list().scrollTop + list().clientHeight) list().scrollTop = bottom - list().clientHeight;
}

function setTabStop(row) {
  tabStopKey = row.dataset.key;
  for (const each of shownRows())
    for (const part of each.querySelectorAll(Object.values(rowParts).join(", "))) part.tabIndex = each === row ? 0 : -1;
}

function focusRow(row, part = "name", { reveal = true } = {}) {
  setTabStop(row);
  (row.querySelector(rowParts[part]) ?? row.querySelector(rowParts.name)).focus({ preventScroll: true });
  if (reveal) revealRow(row);
}

function onListKey(event) {
  const row = event.target.closest?.(".preset-row");
  if (!row || event.altKey || event.ctrlKey || event.metaKey) return;
  const rows = shownRows();
  const at = rows.indexOf(row);
  const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: rows.length - 1 }[event.key];
  if (to === undefined) return;
  event.preventDefault();
  // Above the first row is the search field the list answers.
  if (to < 0) search().focus();
  else focusRow(rows[Math.min(to, rows.length - 1)]);
}

// Where the keyboard is in the list before a new state rebuilds it, to put it back on the same part
// of the same preset, or on the row now in its place when that preset has gone.
function focusInList() {
  const focused = document.activeElement;
  const row = list().contains(focused) ? focused.closest(".preset-row") : null;
  if (!row) return null;
  const part = Object.keys(rowParts).find((name) => focused.matches(rowParts[name])) ?? "name";
  return { key: row.dataset.key, part, index: shownRows().indexOf(row), visible: focused.matches(":focus-visible") };
}

function restoreFocus({ key, part, index, visible }) {
  const rows = shownRows();
  const row = rows.find((each) => each.dataset.key === key);
  // A click on a star keeps the list where it was, though the row moves away.
  if (row) focusRow(row, part, { reveal: visible });
  else if (rows.length > 0) focusRow(rows[Math.min(index, rows.length - 1)]);
  else search().focus();
}

/** The row of `key`'s part, focused again, as a closing dialog gives the keyboard back to it. */
function refocusRow(key, part) {
  const row = shownRows().find((each) => each.dataset.key === key);
  if (browserOpen() && row) focusRow(row, part);
}

// The state that follows a load names the preset the bar now shows. The plug-in's notification may
// come before the call's answer or after it, and a load of the preset already current may send none.
const settleMs = 500;
const stateWaiters = new Set();

function nextPresetState() {
  return new Promise((resolve) => {
    stateWaiters.add(resolve);
    setTimeout(() => { stateWaiters.delete(resolve); resolve(); }, settleMs);
  });
}

/**
 * Runs `load` (a native call answering false on failure) and says in the live region what was
 * loaded, once the bar shows it, or that `name` could not be.
 */
export async function loadAnnounced(load, name = "") {
  const before = presetState();
  const loaded = await load().catch(() => false);
  if (loaded === false) {
    announce(textWith("browser.loadFailed", { name }));
    return false;
  }
  if (presetState() === before) await nextPresetState();
  announce(textWith("preset.loaded", { name: presetState().current.name || name }));
  return true;
}

export function toggleBrowser() {
  if (browserOpen()) closeBrowser();
  else openBrowser();
}

function disarm() {
  clearTimeout(disarmTimer);
  armedKey = "";
}

// A facet click leaves the keyboard in the search field, where the next word typed belongs.
function setFilter(change) {
  Object.assign(filters, change);
  renderAll();
  search().focus();
}

const printable = (event) => event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
// Space on a button presses it; it is not the start of a search.
const pressesButton = (event) => event.key === " " && (event.target.tagName === "BUTTON" || event.target.getAttribute?.("role") === "button");

const countClass = (count, selected) => (selected ? "on" : count === 0 ? "dim" : "");

function facetItem(label, count, selected, onClick) {
  return element("button", { className: `facet-item ${countClass(count, selected)}`, onClick },
    [element("span", { text: label }), element("span", { text: String(count) })]);
}

function renderRail(presets) {
  const counts = facetCounts(presets, filters);

  const favorites = byId("facet-fav");
  favorites.className = `facet-item ${countClass(counts.favorites, filters.fFav)}`;
  favorites.replaceChildren(element("span", { text: text(filters.fFav ? "browser.favoritesOn" : "browser.favoritesOff") }),
    element("span", { text: String(counts.favorites) }));

  byId("facet-categories").replaceChildren(...counts.categories.map(({ value, count }) =>
    facetItem(value || text("browser.all"), count, filters.fCat === value,
      () => setFilter({ fCat: filters.fCat === value ? "" : value }))));

  byId("facet-tags").replaceChildren(...counts.tags.map(({ value, count }) => {
    const selected = filters.fTags.has(value);
    return element("button", {
      className: countClass(count, selected), text: value, title: textWith(count === 1 ? "browser.tagCountOne" : "browser.tagCount", { n: count }),
      onClick: () => {
        const tags = new Set(filters.fTags);
        if (selected) tags.delete(value);
        else tags.add(value);
        setFilter({ fTags: tags });
      },
    });
  }));

  const sourceNames = { "": "browser.all", factory: "browser.factory", user: "browser.user" };
  byId("facet-sources").replaceChildren(...counts.sources.map(({ value, count }) =>
    facetItem(text(sourceNames[value]), count, filters.fSource === value,
      () => setFilter({ fSource: filters.fSource === value ? "" : value }))));
}

// Clicks on a row's own buttons stay there: reaching the row would load the preset and throw away
// unsaved edits.
const ownClick = (action) => (event) => {
  event.stopPropagation();
  action();
};

function clickDelete(uuid) {
  if (armedKey === uuid) {
    disarm();
    callNative("deletePreset", uuid);
    return;
  }
  disarm();
  armedKey = uuid;
  disarmTimer = setTimeout(() => { disarm(); renderAll(); }, deleteArmMs);
  renderAll();
}

async function loadFromRow({ uuid, name }) {
  await loadAnnounced(() => callNative("loadPreset", uuid), name);
  closeBrowser();
}

// A row's button, named for what it does to which preset.
function rowButton(className, label, key, name, onClick) {
  const button = element("button", { className, text: text(label), onClick: ownClick(onClick) });
  button.setAttribute("aria-label", textWith(key, { name }));
  return button;
}

function presetRow(preset, currentKey, tabStop) {
  const { uuid, name } = preset;
  const star = rowButton(preset.favorite ? "row-star on" : "row-star", preset.favorite ? "browser.starOn" : "browser.starOff",
    "browser.favoriteOf", name, () => callNative("setFavorite", uuid, !preset.favorite));
  star.title = text("browser.favoriteTip");
  star.setAttribute("aria-pressed", String(preset.favorite));
  // The name loads its preset (the row's click), by Enter or Space as a button does.
  const loader = element("span", { className: "row-name", text: name });
  loader.setAttribute("role", "button");
  if (uuid === currentKey) loader.setAttribute("aria-current", "true");
  const row = element("div", { className: uuid === currentKey ? "preset-row current" : "preset-row", onClick: () => loadFromRow(preset) },
    [star, loader, element("span", { className: "row-category", text: preset.category })]);
  row.setAttribute("role", "listitem");
  row.dataset.key = uuid;
  if (!preset.readonly) {
    const armed = armedKey === uuid;
    row.append(
      rowButton("row-rename", "browser.rename", "browser.renameOf", name,
        () => openRenameDialog(preset, () => refocusRow(uuid, "rename"))),
      rowButton(armed ? "row-delete armed" : "row-delete", armed ? "browser.deleteArmed" : "browser.delete",
        armed ? "browser.deleteArmedOf" : "browser.deleteOf", name, () => clickDelete(uuid)));
  }
  for (const part of row.querySelectorAll(Object.values(rowParts).join(", "))) part.tabIndex = tabStop ? 0 : -1;
  return row;
}

// The list's Tab stop: the row the keyboard was last on, else the current preset's, else the first.
function tabStopOf(rows, currentKey) {
  const keys = rows.filter((row) => row.preset).map((row) => row.preset.uuid);
  return [tabStopKey, currentKey].find((key) => keys.includes(key)) ?? keys[0];
}

function renderList({ presets, current }) {
  const rows = resultRows(presets, filters);
  const sectionNames = { factory: "browser.sectionFactory", user: "browser.sectionUser" };
  const focused = focusInList();
  const stop = tabStopOf(rows, current.uuid);
  list().replaceChildren(...(rows.length === 0
    ? [element("div", { className: "no-matches", text: text("browser.noMatches") })]
    : rows.map((row) => (row.section
      ? element("div", { className: "list-section sec-title", text: text(sectionNames[row.section]) })
      : presetRow(row.preset, current.uuid, row.preset.uuid === stop)))));
  if (focused) restoreFocus(focused);
  const shown = rows.filter((row) => row.preset).length;
  byId("preset-count").textContent = `${shown}${text("browser.countOf")}${presets.length}${text("browser.countUnit")}`;
  byId("preset-clear").hidden = !anyFilterSet(filters);
}

function renderAll() {
  if (!browserOpen()) return;
  const state = presetState();
  renderRail(state.presets);
  renderList(state);
}

function nameSurfaces() {
  overlay().setAttribute("aria-label", text("browser.dialog"));
  list().setAttribute("aria-label", text("browser.list"));
}

export function startPresetBrowser() {
  overlay().setAttribute("role", "dialog");
  overlay().setAttribute("aria-modal", "true");
  list().setAttribute("role", "list");
  nameSurfaces();
  byId("browser-close").addEventListener("click", closeBrowser);
  closeOnBackdropClick(overlay(), closeBrowser);
  overlay().addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    closeBrowser();
  });
  // Typed while the browser is up but no field has the focus (after a click on a row, a star or
  // nothing): the letter goes to the search, whose focus it takes before the letter lands.
  document.addEventListener("keydown", (event) => {
    if (browserOpen() && byId("saveDialog").hidden && printable(event) && !pressesButton(event) && !isTextEntry(event.target)) search().focus();
  }, true);
  list().addEventListener("keydown", onListKey);
  list().addEventListener("focusin", (event) => {
    const row = event.target.closest(".preset-row");
    if (row && row.dataset.key !== tabStopKey) setTabStop(row);
  });
  search().addEventListener("keydown", (event) => {
    if (event.key !== "ArrowDown" || event.altKey || event.ctrlKey || event.metaKey) return;
    const first = shownRows()[0];
    if (!first) return;
    event.preventDefault();
    focusRow(first);
  });
  byId("facet-fav").addEventListener("click", () => setFilter({ fFav: !filters.fFav }));
  search().addEventListener("input", (event) => setFilter({ search: event.target.value }));
  byId("preset-clear").addEventListener("click", () => {
    search().value = "";
    setFilter(emptyFilters());
  });
  onPresetState(renderAll);
  onPresetState(() => {
    for (const resolve of stateWaiters) resolve();
    stateWaiters.clear();
  });
  document.addEventListener("kavro:lang", () => {
    nameSurfaces();
    renderAll();
  });
}
