// Hover help in Chromium against the real editor: which control each key finds, the entries that
// follow the control's state, the language, and every way of closing the bubble.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, endLiveSession, hoverAt, openLiveSession } from "./harness.mjs";
import en from "../../WebUI/src/texts/en.js";
import de from "../../WebUI/src/texts/de.js";

let session;
let page;

before(async () => {
  session = await openLiveSession({ "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true }) });
  ({ page } = session);
});

after(() => endLiveSession(session));

const bubbleOpen = () => page.evaluate(() => !document.getElementById("helpBubble").hidden);
const caption = () => page.textContent("#helpCaption");
const body = () => page.textContent("#helpBody");

async function openBubble() {
  if (!await bubbleOpen()) await clickAt(page, "#titleBlock");
  assert.equal(await bubbleOpen(), true);
}

async function showTab(tab) {
  await clickAt(page, `.sec-tab[data-tab=${tab}]`);
}

test("every captioned key names a control on the page", async () => {
  // Section heads, the default and the entries worked out from a control are found another way.
  const controlKeys = Object.keys(en).filter((key) => key.startsWith("helpCaption.")).map((key) => key.slice("helpCaption.".length))
    .filter((key) => !key.startsWith("sec:") && !key.includes(".") && !["default", "tslot"].includes(key));
  const orphans = await page.evaluate((wanted) => {
    const keyOf = (node) => node.dataset.tip ?? node.dataset.param ?? node.id;
    const keys = new Set([...document.querySelectorAll(".plugin [data-tip], .plugin [data-param], .plugin [id]")].map(keyOf));
    return wanted.filter((key) => !keys.has(key));
  }, controlKeys);
  assert.deepEqual(orphans, []);
});

test("pointing at a control shows its caption; a control without an entry leaves the text", async () => {
  await openBubble();
  assert.equal(await caption(), "VELBROOK", "the default entry first");
  const cases = [
    { hover: "#secFilter .sec-title", caption: "FILTER" },
    { hover: '[data-param="cutoff"]', caption: "CUTOFF · Filter" },
    { hover: '[data-tip="feedback"]', caption: "FB · Filter" },
    { hover: "#diceBtn", caption: "RANDOM" },
    { hover: '[data-tip="noiseSr"]', caption: "SR · Noise" },
    { hover: '[data-tip="rateKnob2"]', tab: "mod1", caption: "RATE · LFO 2", sameBodyAs: '[data-tip="rateKnob"]' },
    { hover: '[data-tip="macro3Pol"]', tab: "mod2", caption: "POLARITY · Macro 3", sameBodyAs: '[data-tip="macro1Pol"]' },
    // The LFO's enable head has no entry: the text of the control before it stays.
    { hover: '[data-param="lfoEnable"]', tab: "mod1", caption: "POLARITY · Macro 1" },
  ];
  for (const { hover, tab, caption: expected, sameBodyAs } of cases) {
    if (tab) await showTab(tab);
    await hoverAt(page, hover);
    assert.equal(await caption(), expected, hover);
    if (sameBodyAs) {
      const text = await body();
      await hoverAt(page, sameBodyAs);
      assert.equal(await body(), text, `${hover} shares its body`);
    }
  }
});

async function chooseLanguage(lang) {
  await clickAt(page, "#habitat");
  await clickAt(page, `#settings [data-setting="lang"][data-value="${lang}"]`);
  await clickAt(page, "#cfgClose");
}

test("entries follow the control's state and the language", async () => {
  await openBubble();
  const mode = '[data-param="filterChar"]';
  await hoverAt(page, mode);
  const clean = await caption();
  assert.equal(clean, "MODE · Clean");
  // Each click steps the model once the plug-in has answered: the next waits for that.
  for (let shown = await page.textContent(mode); !shown.toLowerCase().includes("comb");) {
    await clickAt(page, mode);
    const before = shown;
    shown = await session.waitFor(async () => { const now = await page.textContent(mode); return now !== before && now; },
      { what: `the model after ${before}` });
  }
  await session.waitFor(async () => (await caption()) === "MODE · Comb", { what: "the Comb entry after the click" });

  const english = await body();
  await chooseLanguage("fr");
  await hoverAt(page, mode);
  assert.equal(await caption(), "MODE · Comb");
  assert.notEqual(await body(), english, "the same entry in French");
  await chooseLanguage("en");
  await hoverAt(page, mode);
  assert.equal(await body(), english);
});

test("×, Escape, the title and a click outside the plug-in close the bubble", async (t) => {
  const paths = {
    "×": () => clickAt(page, "#helpBubble .help-close"),
    "Escape": () => page.keyboard.press("Escape"),
    "the title": () => clickAt(page, "#titleBlock"),
    // The editor's window shows nothing but the plug-in: outside it is a host window larger than the editor.
    "outside": async () => {
      const editorSize = page.viewportSize();
      await page.setViewportSize({ width: editorSize.width + 100, height: editorSize.height + 100 });
      try {
        await page.mouse.click(editorSize.width + 50, editorSize.height + 50);
      } finally {
        await page.setViewportSize(editorSize);
      }
    },
  };
  for (const [name, close] of Object.entries(paths)) {
    await t.test(name, async () => {
      await openBubble();
      await close();
      assert.equal(await bubbleOpen(), false);
    });
  }
});

test("a routing slot names its source, and its target and amount when it has one", async (t) => {
  const routeIn = (texts, src) => texts["help.route"].replaceAll("{src}", src);
  // An emptied slot of LFO 2 shows "--" and has no target.
  await showTab("mod1");
  await clickAt(page, '[data-slots="lfo2"] .slot:nth-child(4) .slot-target');
  await clickAt(page, '[data-slots="lfo2"] .slot:nth-child(4) .chooser-clear');
  const cases = [
    { name: "with a target", depth: ["lfoToCutoff", 0.35], slot: '[data-slots="lfo"] .slot[data-target="Cutoff"]', tab: "mod1", lang: "en",
      caption: "ROUTE · LFO 1",
      body: "Routing slot: choose what LFO 1 should move in the dropdown, then drag the number to set how much. Positive pushes the target up, "
        + "negative pulls it down, double-click resets it to 0. Currently CUT at +35." },
    { name: "with a target, in German", depth: ["envToReso", -0.2], slot: '[data-slots="env"] .slot[data-target="Reso"]', tab: "mod2", lang: "de",
      caption: "ROUTE · ENV", body: `${routeIn(de, "ENV")} Aktuell RES mit -20.` },
    { name: "without a target", slot: '[data-slots="lfo2"] .slot:nth-child(4)', tab: "mod1", lang: "en",
      caption: "ROUTE · LFO 2", body: routeIn(en, "LFO 2") },
  ];
  for (const { name, depth, slot, tab, lang, caption: expectedCaption, body: expectedBody } of cases) {
    await t.test(name, async () => {
      if (depth) await session.control("setParameter", { param: depth[0], value: depth[1] });
      await showTab(tab);
      await chooseLanguage(lang);
      await openBubble();
      await hoverAt(page, `${slot} .slot-target`);
      await session.waitFor(async () => (await body()) === expectedBody, { what: () => `${name}: ${expectedBody}` });
      assert.equal(await caption(), expectedCaption);
    });
  }
  await chooseLanguage("en");
});
