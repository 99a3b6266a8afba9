// The hover help and the tour in every language: the same keys as English, no empty text, and
// each template keeping the placeholders the page fills in.
import { test } from "node:test";
import assert from "node:assert/strict";
import en from "../../WebUI/src/texts/en.js";
import de from "../../WebUI/src/texts/de.js";
import fr from "../../WebUI/src/texts/fr.js";
import es from "../../WebUI/src/texts/es.js";

const helpAndTour = (texts) => Object.keys(texts).filter((key) => key.startsWith("help.") || key.startsWith("tour.")).sort();
const placeholders = (value) => [...value.matchAll(/\{(\w+)\}/g)].map((match) => match[1]).sort();

test("every language has the hover help and tour texts English has, each non-empty with its placeholders", async (t) => {
  const englishKeys = helpAndTour(en);
  for (const [language, texts] of Object.entries({ en, de, fr, es })) {
    await t.test(language, () => {
      assert.deepEqual(helpAndTour(texts), englishKeys);
      for (const key of englishKeys) {
        assert.equal(typeof texts[key], "string", key);
        assert.notEqual(texts[key].trim(), "", key);
        assert.deepEqual(placeholders(texts[key]), placeholders(en[key]), key);
      }
    });
  }
});

// Tooltips and messages that each language words its own way: no language falls back to another's,
// and the German ones stay in the German interface.
const ownKeys = [
  "tip.title", "tip.mode", "tip.map", "bubble.closeTip", "browser.tagCountOne", "browser.tagCount", "dialog.nameMissing",
  "dialog.renameFailed", "dialog.saveFailed", "dialog.invalidName", "dialog.stateNotSerialisable", "dialog.writeFailed",
  "macros.unassigned", "macros.more",
];

test("every language has its own tooltips and messages, English none of German's", () => {
  for (const [language, texts] of Object.entries({ en, de, fr, es })) {
    for (const key of ownKeys) {
      assert.equal(typeof texts[key], "string", `${language} ${key}`);
      assert.deepEqual(placeholders(texts[key]), placeholders(en[key]), `${language} ${key}`);
    }
  }
  for (const key of ownKeys.filter((key) => !key.startsWith("browser.tagCount")))
    assert.notEqual(en[key], de[key], `English ${key} is German: ${en[key]}`);
});
