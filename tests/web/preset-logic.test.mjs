// The preset browser's pure logic, called directly: matching, facet counts, order and sections.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  emptyFilters, facetCounts, failureMessage, initPreset, normaliseState, resultRows, silentSave,
} from "../../WebUI/src/presetlogic.js";

const preset = (name, source, category, tags = [], favorite = false) =>
  ({ uuid: `${source}-${name}`, name, category, tags, author: "", description: "", source, favorite, readonly: source === "factory" });

const presets = [
  preset("Init", "factory", "Essentials"),
  preset("Dark Room", "factory", "Texture", ["dark", "wide"], true),
  preset("Deep", "factory", "Subtle", ["dark"]),
  preset("Wide Air", "factory", "Subtle", ["wide", "bright"]),
  preset("mine", "user", "Texture", ["dark", "wide", "zebra"]),
  preset("Alpha", "user", "Zany", ["alpha"], true),
  preset("beta", "user", ""),
];

const filtersWith = (change) => ({ ...emptyFilters(), ...change });
const names = (rows) => rows.map((row) => row.section ? `[${row.section}]` : row.preset.name);

test("the list: filters combine, favourites lead each source, a source filter drops the section heads", async (t) => {
  const cases = [
    { name: "no filter", filters: {},
      rows: ["[factory]", "Dark Room", "Deep", "Init", "Wide Air", "[user]", "Alpha", "beta", "mine"] },
    { name: "favourites", filters: { fFav: true }, rows: ["[factory]", "Dark Room", "[user]", "Alpha"] },
    { name: "dark and wide together", filters: { fTags: new Set(["dark", "wide"]) }, rows: ["[factory]", "Dark Room", "[user]", "mine"] },
    { name: "category", filters: { fCat: "Subtle" }, rows: ["[factory]", "Deep", "Wide Air"] },
    { name: "user source", filters: { fSource: "user" }, rows: ["Alpha", "beta", "mine"] },
    { name: "search is trimmed, case-blind and only in names", filters: { search: "  DE " }, rows: ["[factory]", "Deep", "Wide Air"] },
    { name: "search matching a category only", filters: { search: "texture" }, rows: [] },
    { name: "favourites with a category that has none", filters: { fFav: true, fCat: "Subtle" }, rows: [] },
  ];
  for (const { name, filters, rows } of cases)
    await t.test(name, () => assert.deepEqual(names(resultRows(presets, filtersWith(filters))), rows));
});

test("each facet counts with its own filter left out", async (t) => {
  const counted = (filters) => {
    const counts = facetCounts(presets, filtersWith(filters));
    const pairs = (items) => items.map(({ value, count }) => `${value || "All"} ${count}`);
    return { favorites: counts.favorites, categories: pairs(counts.categories), tags: pairs(counts.tags), sources: pairs(counts.sources) };
  };
  const cases = [
    {
      name: "no filter: vocabulary order first, then the others sorted, empty categories left out",
      filters: {},
      expected: {
        favorites: 2,
        categories: ["All 7", "Essentials 1", "Subtle 2", "Texture 2", "Zany 1"],
        tags: ["dark 3", "bright 1", "wide 3", "alpha 1", "zebra 1"],
        sources: ["All 7", "factory 4", "user 3"],
      },
    },
    {
      name: "a category and a tag selected",
      filters: { fCat: "Texture", fTags: new Set(["dark"]) },
      expected: {
        favorites: 1,
        categories: ["All 3", "Essentials 0", "Subtle 1", "Texture 2", "Zany 0"],
        tags: ["dark 2", "bright 0", "wide 2", "alpha 0", "zebra 1"],
        sources: ["All 2", "factory 1", "user 1"],
      },
    },
    {
      name: "favourites on and the user source",
      filters: { fFav: true, fSource: "user" },
      expected: {
        favorites: 1,
        categories: ["All 1", "Essentials 0", "Subtle 0", "Texture 0", "Zany 1"],
        tags: ["dark 0", "bright 0", "wide 0", "alpha 1", "zebra 0"],
        sources: ["All 2", "factory 1", "user 1"],
      },
    },
  ];
  for (const { name, filters, expected } of cases)
    await t.test(name, () => assert.deepEqual(counted(filters), expected));
});

test("a state from the plug-in is taken field by field, anything else meaning empty", () => {
  assert.deepEqual(normaliseState(undefined), { current: { uuid: "", name: "", category: "", modified: false, index: -1 }, presets: [] });
  assert.deepEqual(normaliseState({ presets: [{ name: 7, tags: ["a", 3, null], source: "user", readonly: false }] }).presets, [
    { uuid: "", name: "", category: "", tags: ["a"], author: "", description: "", source: "user", favorite: false, readonly: false },
  ]);
  // Without a word on it a preset is read-only: no REN or DEL on a row the plug-in did not offer them for.
  assert.deepEqual(normaliseState({ presets: [{ source: "user" }, { readonly: "no" }] }).presets.map((preset) => preset.readonly), [true, true]);
});

test("SAVE overwrites only the current user preset, with its own tags and description", async (t) => {
  const user = { ...preset("mine", "user", "Texture", ["dark", "wide"]), description: "kept" };
  const state = (current) => ({ current: { modified: true, index: 0, ...current }, presets: [presets[0], user] });
  const cases = [
    { name: "unchanged user preset", current: { uuid: user.uuid, name: "mine", category: "Texture" }, args: ["mine", "Texture", "dark,wide", "kept"] },
    { name: "factory preset", current: { uuid: "factory-Init", name: "Init", category: "Essentials" }, args: null },
    { name: "not in the list", current: { uuid: "gone", name: "gone", category: "" }, args: null },
    { name: "empty name", current: { uuid: user.uuid, name: "", category: "" }, args: null },
  ];
  for (const { name, current, args } of cases)
    await t.test(name, () => assert.deepEqual(silentSave(state(current)), args));
});

test("INIT means the Init key, else the first factory preset named Init, else nothing", () => {
  const byKey = { ...preset("Start", "factory", ""), uuid: "factory-init-0001" };
  assert.equal(initPreset([presets[0], byKey]), byKey);
  assert.equal(initPreset([preset("Init", "user", ""), presets[0]]), presets[0]);
  assert.equal(initPreset([preset("Init", "user", "")]), undefined);
});

test("a failed save or rename says why in the same words for the same reason", () => {
  const cases = [
    [{ operation: "save", name: "?*:/", error: "Ungueltiger Name" }, { key: "dialog.invalidName" }],
    [{ operation: "rename", name: "?*:/" }, { key: "dialog.invalidName" }],
    [{ operation: "rename", name: "Taken" }, { key: "dialog.renameFailed" }],
    [{ operation: "save", name: "Pad", error: "State nicht serialisierbar" }, { key: "dialog.stateNotSerialisable" }],
    [{ operation: "save", name: "Pad", error: "Schreiben fehlgeschlagen" }, { key: "dialog.writeFailed" }],
    [{ operation: "save", name: "Pad", error: "" }, { key: "dialog.saveFailed" }],
    [{ operation: "save", name: "Pad", error: "Disk on fire" }, { raw: "DISK ON FIRE" }],
  ];
  for (const [failure, expected] of cases) assert.deepEqual(failureMessage(failure), expected, JSON.stringify(failure));
});
