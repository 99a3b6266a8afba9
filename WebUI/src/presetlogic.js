// The preset browser's pure logic: the state as the plug-in sends it, matching against the filters,
// facet counts, the list's order and its sections. No DOM here, so tests call it directly.

export const categoryVocabulary = ["Essentials", "Subtle", "Character", "Extreme", "Rhythmic", "Texture", "Experimental"];
export const tagVocabulary = ["warm", "dark", "bright", "wide", "lush", "gritty", "noisy", "rhythmic", "filtered", "modulated", "bass", "bus"];

const initPresetKey = "factory-init-0001";

const asText = (value) => (typeof value === "string" ? value : "");

// The state comes from files a user can edit, through the plug-in: every field is forced to its type.
function normalisePreset(preset) {
  return {
    uuid: asText(preset?.uuid),
    name: asText(preset?.name),
    category: asText(preset?.category),
    tags: Array.isArray(preset?.tags) ? preset.tags.filter((tag) => typeof tag === "string") : [],
    author: asText(preset?.author),
    description: asText(preset?.description),
    source: preset?.source === "user" ? "user" : "factory",
    favorite: preset?.favorite === true,
    readonly: preset?.readonly !== false,
  };
}

export function normaliseState(state) {
  const current = state?.current;
  return {
    current: {
      uuid: asText(current?.uuid),
      name: asText(current?.name),
      category: asText(current?.category),
      modified: current?.modified === true,
      index: Number.isInteger(current?.index) ? current.index : -1,
    },
    presets: Array.isArray(state?.presets) ? state.presets.map(normalisePreset) : [],
  };
}

export const emptyFilters = () => ({ fFav: false, fCat: "", fTags: new Set(), fSource: "", search: "" });

export const searchText = (filters) => filters.search.trim().toLowerCase();

export const anyFilterSet = (filters) =>
  filters.fFav || filters.fCat !== "" || filters.fTags.size > 0 || filters.fSource !== "" || searchText(filters) !== "";

// Whether a preset passes the filters; `overrides` replaces some of them, which is how a facet is
// counted with its own filter left out.
export function match(preset, filters, overrides = {}) {
  const f = { ...filters, ...overrides };
  if (f.fFav && !preset.favorite) return false;
  if (f.fCat && preset.category !== f.fCat) return false;
  for (const tag of f.fTags) if (!preset.tags.includes(tag)) return false;
  if (f.fSource && preset.source !== f.fSource) return false;
  return preset.name.toLowerCase().includes(searchText(f));
}

const plainCompare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// The vocabulary's words that are present in its order, then the others in plain sort order.
function inVocabularyOrder(present, vocabulary) {
  const known = vocabulary.filter((word) => present.has(word));
  const others = [...present].filter((word) => word !== "" && !vocabulary.includes(word)).sort(plainCompare);
  return [...known, ...others];
}

const countWhere = (presets, test) => presets.reduce((count, preset) => count + (test(preset) ? 1 : 0), 0);

export function facetCounts(presets, filters) {
  const withoutCategory = (preset) => match(preset, filters, { fCat: "" });
  const withoutSource = (preset) => match(preset, filters, { fSource: "" });
  const categories = inVocabularyOrder(new Set(presets.map((preset) => preset.category)), categoryVocabulary);
  const tags = inVocabularyOrder(new Set(presets.flatMap((preset) => preset.tags)), tagVocabulary);
  return {
    favorites: countWhere(presets, (preset) => preset.favorite && match(preset, filters, { fFav: false })),
    categories: [
      { value: "", count: countWhere(presets, withoutCategory) },
      ...categories.map((category) => ({
        value: category,
        count: countWhere(presets, (preset) => preset.category === category && withoutCategory(preset)),
      })),
    ],
    tags: tags.map((tag) => ({
      value: tag,
      count: countWhere(presets, (preset) => match(preset, filters, { fTags: new Set([...filters.fTags, tag]) })),
    })),
    sources: ["", "factory", "user"].map((source) => ({
      value: source,
      count: countWhere(presets, (preset) => withoutSource(preset) && (source === "" || preset.source === source)),
    })),
  };
}

export function sortPresets(presets, compareNames = (a, b) => a.localeCompare(b)) {
  return [...presets].sort((a, b) =>
    (a.source === b.source ? 0 : a.source === "factory" ? -1 : 1)
    || Number(b.favorite) - Number(a.favorite)
    || compareNames(a.name, b.name));
}

// The list's rows: the matching presets in order, with a section head before each run of one
// source unless a source filter already says which.
export function resultRows(presets, filters) {
  const rows = [];
  let section = null;
  for (const preset of sortPresets(presets.filter((preset) => match(preset, filters)))) {
    if (!filters.fSource && preset.source !== section) {
      section = preset.source;
      rows.push({ section });
    }
    rows.push({ preset });
  }
  return rows;
}

export function initPreset(presets) {
  return presets.find((preset) => preset.uuid === initPresetKey)
    ?? presets.find((preset) => preset.source === "factory" && preset.name === "Init");
}

// What SAVE does: overwrite the current user preset at once, or ask for a name.
export function silentSave(state) {
  const { current } = state;
  const preset = state.presets.find((candidate) => candidate.uuid === current.uuid);
  if (!preset || preset.readonly || current.name === "") return null;
  return [current.name, current.category, preset.tags.join(","), preset.description];
}

// Tags as typed in the dialog: separated by commas, trimmed, empty ones dropped.
export const splitTags = (text) => text.split(",").map((tag) => tag.trim()).filter((tag) => tag !== "");

// A save or rename fails for the same reasons and says so in the same words. The plug-in names the
// reason of a failed save by a fixed code; a rename only answers false, so the name is checked here
// by the plug-in's own rule first (it drops these characters, then trims).
const illegalNameCharacters = /["#@,;:<>*^|?\\/]/g;
export const nameHasLegalCharacters = (name) => name.replace(illegalNameCharacters, "").trim() !== "";

const failureKeys = {
  "Ungueltiger Name": "dialog.invalidName",
  "State nicht serialisierbar": "dialog.stateNotSerialisable",
  "Schreiben fehlgeschlagen": "dialog.writeFailed",
};

/**
 * What the dialog says about a failure: {key} of a text in the page's language, or {raw} for a
 * reason the page does not know, shown as the plug-in gave it.
 */
export function failureMessage({ operation, name, error = "" }) {
  if (!nameHasLegalCharacters(name)) return { key: "dialog.invalidName" };
  if (operation === "rename") return { key: "dialog.renameFailed" };
  if (failureKeys[error]) return { key: failureKeys[error] };
  return error ? { raw: error.toUpperCase() } : { key: "dialog.saveFailed" };
}
