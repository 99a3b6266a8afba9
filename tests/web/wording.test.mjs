// What the page says, as a user reads it in each interface language: tooltips, messages and errors in
// that language (the same error worded the same way for a save and a rename), counts with their
// plural, values with their unit, and buttons in the page's own type.
import { test } from "node:test";
import assert from "node:assert/strict";
import en from "../../WebUI/src/texts/en.js";
import de from "../../WebUI/src/texts/de.js";
import fr from "../../WebUI/src/texts/fr.js";
import es from "../../WebUI/src/texts/es.js";
import { clickAt, inLiveSession, presetInBar, typeText, userPresetFile } from "./harness.mjs";

const languages = { en, de, fr, es };
const mine = { "Presets/mine.preset": userPresetFile({ uuid: "user-mine", name: "Mine", category: "Texture", tags: ["rare"] }) };

// Submits the open dialog with a name made only of characters a preset name may not hold, and gives
// back what its error line then says.
async function errorForIllegalName(page) {
  await typeText(page, "?*:/");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("dialog-error").textContent !== "");
  const error = await page.textContent("#dialog-error");
  await clickAt(page, "#dialog-cancel");
  return error;
}

test("every interface language shows its own tooltips, messages and errors", () =>
  inLiveSession(mine, async (session) => {
    const { page } = session;
    const attribute = (selector, name) => page.getAttribute(selector, name);
    // Init routes no macro anywhere.
    const { presets } = await session.callNative("getPresetList");
    await session.callNative("loadPreset", presets.find((preset) => preset.name === "Init").uuid);
    await session.waitFor(async () => (await page.textContent("#preset-title")) === "Init", { what: "Init loaded" });

    for (const [language, texts] of Object.entries(languages)) {
      const say = (key) => texts[key] ?? en[key];
      await clickAt(page, "#habitat");
      await clickAt(page, `#settings [data-setting="lang"][data-value="${language}"]`);
      await clickAt(page, "#cfgClose");

      const tooltips = {
        title: await attribute("#titleBlock", "title"), mode: await attribute("#modeToggle", "title"), map: await attribute("#mapBtn", "title"),
      };
      assert.deepEqual(tooltips, { title: say("tip.title"), mode: say("tip.mode"), map: say("tip.map") }, language);
      await clickAt(page, "#titleBlock");
      assert.equal(await attribute(".help-close", "title"), say("bubble.closeTip"), `${language}: the help bubble's close`);
      await clickAt(page, "#titleBlock");

      await clickAt(page, "#viewMacros");
      const unassigned = () => page.locator(".macro-row-none").first().textContent();
      await session.waitFor(async () => (await unassigned()) === say("macros.unassigned"),
        { what: `${language}: an unassigned macro reading "${say("macros.unassigned")}"` });
      await clickAt(page, "#viewVirevid");

      await clickAt(page, "#preset-save-as");
      assert.equal(await errorForIllegalName(page), say("dialog.invalidName"), `${language}: save with an invalid name`);

      await clickAt(page, "#preset-name");
      await typeText(page, "Mine");
      await clickAt(page, '.preset-row[data-key="user-mine"] .row-rename');
      await page.keyboard.press("Control+A");
      assert.equal(await errorForIllegalName(page), say("dialog.invalidName"), `${language}: rename with an invalid name`);
      await clickAt(page, "#preset-clear");
      await page.keyboard.press("Escape");
    }
  }, { ready: presetInBar }));

test("counts take their plural, fader values their unit, and buttons the page's own type", () =>
  inLiveSession({ ...mine, "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true }) }, async (session) => {
    const { page } = session;
    await clickAt(page, "#preset-name");
    const tagTips = await page.$$eval("#facet-tags button", (chips) => chips.map((chip) => [chip.textContent, chip.title]));
    assert.ok(tagTips.some(([tag, tip]) => tag === "rare" && tip === "1 preset"), JSON.stringify(tagTips));
    for (const [tag, tip] of tagTips) assert.match(tip, /^(1 preset|([02-9]|\d\d+) presets)$/, tag);
    await page.keyboard.press("Escape");

    await session.control("setParameter", { param: "noiseSrHz", value: 192000 });
    await session.control("setParameter", { param: "fbAmount", value: 0.45 });
    await page.waitForFunction(() => document.querySelector("[data-param=noiseSrHz]").title === "192.00 kHz");
    await page.waitForFunction(() => document.querySelector("[data-param=fbAmount]").title === "45%");

    const font = (selector) => page.$eval(selector, (element) => {
      const style = getComputedStyle(element);
      return `${style.fontFamily} ${style.fontSize} ${style.fontWeight}`;
    });
    const pageType = await font("#preset-save");
    await clickAt(page, "#preset-save-as");
    assert.deepEqual([await font("#dialog-cancel"), await font("#dialog-confirm")], [pageType, pageType]);
    await clickAt(page, "#dialog-cancel");
    await clickAt(page, "#modeToggle");
    assert.deepEqual([await font("#viewVirevid"), await font("#viewMacros")], [pageType, pageType]);
  }, { ready: presetInBar }));
