// The preset browser overlay: search, the facet rail with its counts, and the result list with
// favourite stars, rename and delete. Filters and search live as long as the page.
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

export const browserOpen = () => !overlay().hidden;

const search = () => byId("preset-search");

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
  overlay().hidden = false;
  hold("browser", true);
  renderAll();
  scrollToCurrent();
  search().focus();
}

function scrollToCurrent() {
  const list = byId("preset-list");
  const row = list.querySelector(".preset-row.current");
  if (row) list.scrollTop = row.offsetTop - (list.clientHeight - row.offsetHeight) / 2;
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

async function loadFromRow(uuid) {
  await callNative("loadPreset", uuid);
  closeBrowser();
}

function presetRow(preset, currentKey) {
  const { uuid } = preset;
  const row = element("div", { className: uuid === currentKey ? "preset-row current" : "preset-row", onClick: () => loadFromRow(uuid) }, [
    element("button", {
      className: preset.favorite ? "row-star on" : "row-star", title: text("browser.favoriteTip"),
      text: text(preset.favorite ? "browser.starOn" : "browser.starOff"),
      onClick: ownClick(() => callNative("setFavorite", uuid, !preset.favorite)),
    }),
    element("span", { className: "row-name", text: preset.name }),
    element("span", { className: "row-category", text: preset.category }),
  ]);
  row.dataset.key = uuid;
  if (!preset.readonly) {
    const armed = armedKey === uuid;
    row.append(
      element("button", { className: "row-rename", text: text("browser.rename"), onClick: ownClick(() => openRenameDialog(preset)) }),
      element("button", {
        className: armed ? "row-delete armed" : "row-delete", text: text(armed ? "browser.deleteArmed" : "browser.delete"),
        onClick: ownClick(() => clickDelete(uuid)),
      }));
  }
  return row;
}

function renderList({ presets, current }) {
  const rows = resultRows(presets, filters);
  const sectionNames = { factory: "browser.sectionFactory", user: "browser.sectionUser" };
  byId("preset-list").replaceChildren(...(rows.length === 0
    ? [element("div", { className: "no-matches", text: text("browser.noMatches") })]
    : rows.map((row) => (row.section
      ? element("div", { className: "list-section sec-title", text: text(sectionNames[row.section]) })
      : presetRow(row.preset, current.uuid)))));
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

export function startPresetBrowser() {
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
    if (browserOpen() && byId("saveDialog").hidden && printable(event) && !isTextEntry(event.target)) search().focus();
  }, true);
  byId("facet-fav").addEventListener("click", () => setFilter({ fFav: !filters.fFav }));
  search().addEventListener("input", (event) => setFilter({ search: event.target.value }));
  byId("preset-clear").addEventListener("click", () => {
    search().value = "";
    setFilter(emptyFilters());
  });
  onPresetState(renderAll);
  document.addEventListener("kavro:lang", renderAll);
}
