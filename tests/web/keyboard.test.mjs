// The page without a mouse, and with a wheel: every kind of control moved by wheel notches and by
// keys (each burst or run one host gesture), the Tab order with its focus ring, the keyboard handed
// back to the host, and what Chromium's accessibility tree tells a screen reader about every
// control of every tab. Real events at the points where things are drawn, at the editor's own size.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  accessibilityNodes, clickAt, endLiveSession, gesturesUntilEnd, hoverAt, normalisedOf, openLiveSession, setShown, sleep,
} from "./harness.mjs";

const allDescribed = () => [...document.querySelectorAll("[role=slider]")].every((control) => control.hasAttribute("aria-valuenow"));

async function openPro(uiScale, settings = {}) {
  const session = await openLiveSession({
    "ui-settings.json": JSON.stringify({ mode: "pro", tourSeen: true, uiScale, ...settings }),
  }, {}, { ready: allDescribed, what: "every control showing its value", timeoutMs: 10_000 });
  for (const param of ["macro1Pol", "macro2Pol", "macro3Pol", "lfoSync", "noiseModel"])
    await session.control("setParameter", { param, value: 0 });
  return session;
}

const showTab = (session, tab) => clickAt(session.page, `.sec-tab[data-tab=${tab}]`);
const pairs = (param) => [`${param} begin`, `${param} end`];
const gestureList = (gestures) => gestures.map(({ param, kind }) => `${param} ${kind}`);
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");

// The kinds of continuous control: where the wheel turns it (and where a click focuses it), its
// parameter, a plain start value well inside its range, its plain reset value and where Home takes
// it (the band's high handle stops a quarter of the range above the low one).
const ringTop = async (session) => ({ x: 0, y: -108 * await session.page.evaluate(() => Number(getComputedStyle(document.documentElement).getPropertyValue("--uiscale"))) });
const continuousCases = [
  { kind: "knob", at: "#secNoise [data-param=amount]", param: "amount", start: 0.2, reset: 0 },
  { kind: "value box", at: "#masterRow [data-param=mix] .ctl-value", focus: "#masterRow [data-param=mix]", param: "mix", start: 0.6, reset: 1 },
  { kind: "vertical fader", at: "[data-param=filterDrive] .fader-well", focus: "[data-param=filterDrive]", param: "filterDrive", start: 0.2, reset: 0 },
  { kind: "band fader", at: "[data-param=noiseLoHz] .band-high", focus: "[data-param=noiseLoHz] .band-high", param: "noiseHiHz", start: 8000, reset: 20000, home: 0.25 },
  { kind: "macro box", at: "#macro2Box .ctl-value", focus: "#macro2Box", param: "macro2", start: 0.3, reset: 0 },
  { kind: "macro ring", at: "#macro1Ring .ring-box", offset: ringTop, focus: "#macro1Ring", param: "macro1", start: 0.5, reset: 0 },
  { kind: "rate knob", tab: "mod1", at: "[data-param=lfoRateHz]", param: "lfoRateHz", start: 4, reset: 1 },
  { kind: "macro knob", tab: "mod2", at: "[data-param=macro3].macro-knob", param: "macro3", start: 0.1, reset: 0 },
];

const reached = async (session, param) => normalisedOf(session, param, await session.control("getParameter", { param }));

for (const uiScale of [1, 1.3]) {
  test(`wheel notches and keys move every kind of continuous control, each burst one gesture, at scale ${uiScale}`, async (t) => {
    const session = await openPro(uiScale);
    const { page } = session;
    try {
      for (const { kind, tab, at, offset, focus = at, param, start, reset, home = 0 } of continuousCases) {
        const from = async () => {
          await setShown(session, param, start, focus.includes(".band") ? null : focus);
          await session.control("takeGestures");
          return reached(session, param);
        };
        const expectNear = async (expected, what) => {
          const value = await reached(session, param);
          assert.ok(Math.abs(value - expected) < 2e-4, `${kind}, ${what}: normalised ${value}, expected ${expected}`);
        };
        await t.test(`${kind}: three notches up, one with Shift down`, async () => {
          if (tab) await showTab(session, tab);
          let n = await from();
          await hoverAt(page, at, { offset: offset && await offset(session) });
          for (let notch = 0; notch < 3; ++notch) await page.mouse.wheel(0, -100);
          assert.deepEqual(gestureList(await gesturesUntilEnd(session, [param])), pairs(param), "three notches, one gesture");
          await expectNear(n + 0.03, "three notches");
          n = await from();
          await page.keyboard.down("Shift");
          await page.mouse.wheel(0, 100);
          await page.keyboard.up("Shift");
          await gesturesUntilEnd(session, [param]);
          await expectNear(n - 0.001, "a fine notch down");
        });
        await t.test(`${kind}: a run of keys, the ends, the reset, and Escape gives the keyboard back`, async () => {
          const n = await from();
          await clickAt(page, at, { offset: offset && await offset(session) });
          await session.control("takeGestures");
          for (const key of ["ArrowUp", "ArrowUp", "PageUp", "ArrowDown"]) await page.keyboard.press(key);
          assert.deepEqual(gestureList(await gesturesUntilEnd(session, [param])), pairs(param), "a run of keys, one gesture");
          await expectNear(n + 0.11, "up, up, page up, down");
          await page.keyboard.press("Shift+ArrowUp");
          await gesturesUntilEnd(session, [param]);
          await expectNear(n + 0.111, "a fine step");
          for (const [key, expected] of [["End", 1], ["Home", home]]) {
            await page.keyboard.press(key);
            await gesturesUntilEnd(session, [param]);
            await expectNear(expected, key);
          }
          assert.equal((await session.control("editor")).keyboardOwner, "page", "a focused control holds the keyboard");
          await page.keyboard.press("PageUp");
          await gesturesUntilEnd(session, [param]);
          await page.keyboard.press("Delete");
          await gesturesUntilEnd(session, [param]);
          await expectNear(normalisedOf(session, param, reset), "Delete resets");
          await page.keyboard.press("Escape");
          await session.waitFor(async () => (await session.control("editor")).keyboardOwner === "host", { what: "the keyboard back with the host" });
          assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
        });
      }
      await showTab(session, "fx");
    } finally {
      await endLiveSession(session);
    }
  });
}

test("choices step with the wheel while closed and with keys; a list opens, is walked and closes by keys", async () => {
  const session = await openPro(1);
  const { page } = session;
  try {
    const index = (param) => session.control("getParameter", { param });
    // Set as a host would, and shown on the page (the plug-in's echo comes a moment later), so a
    // step starts from it.
    const hostSets = async (param, value, shownAs) => {
      await session.control("setParameter", { param, value });
      await session.waitFor(() => page.evaluate(shownAs), { what: `${param} = ${value} on the page` });
    };
    // A cycle: the wheel and the arrows step either way without wrapping.
    await hostSets("filterSlope", 0, () => document.querySelector("[data-param=filterSlope] .cycle-cell").getAttribute("aria-valuenow") === "0");
    await hoverAt(page, "[data-param=filterSlope] .cycle-cell");
    await page.mouse.wheel(0, -100);
    await session.waitFor(async () => (await index("filterSlope")) === 1, { what: "24 dB/oct after a notch up" });
    await page.mouse.wheel(0, -100);
    await sleep(150);
    assert.equal(await index("filterSlope"), 1, "no wrap at the list's end");

    // The segmented type is one Tab stop: reached backwards from the cutoff, stepped by the arrows.
    await hostSets("filterType", 1, () => document.querySelector("[data-param=filterType] [aria-checked=true]")?.dataset.index === "1");
    await clickAt(page, "#secFilter [data-param=cutoff]");
    for (let i = 0; i < 3; ++i) await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("role")), "radio");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-checked")), "true");
    await page.keyboard.press("ArrowRight");
    await session.waitFor(async () => (await index("filterType")) === 0, { what: "the cell drawn right of Bandpass chosen" });
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-checked")), "true", "the focus follows the choice");

    // A dropdown: closed, a notch steps it; Enter opens the list on its chosen entry, the arrows
    // walk it, Enter chooses and closes, Escape closes without choosing.
    await hostSets("grDelay", 1, () => document.querySelector("[data-param=grDelay] [aria-selected=true]")?.dataset.index === "1");
    await hoverAt(page, "[data-param=grDelay] .dropdown-button");
    await page.mouse.wheel(0, -100);
    await session.waitFor(async () => (await index("grDelay")) === 2, { what: "the next delay after a notch" });
    // The plug-in's echo reaches the list a moment after the plug-in has the value.
    await session.waitFor(() => page.evaluate(() => document.querySelector("[data-param=grDelay] [aria-selected=true]")?.dataset.index === "2"),
      { what: "the list marking the third delay" });
    await clickAt(page, "[data-param=grDelay] .dropdown-button");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("[data-param=grDelay] .dropdown-list"), false, "Escape closes the list");
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains("dropdown-button")), true, "and leaves the focus on its button");
    await page.keyboard.press("Enter");
    assert.equal(await page.isVisible("[data-param=grDelay] .dropdown-list"), true);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.index), "2", "the list opens on the chosen entry");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await session.waitFor(async () => (await index("grDelay")) === 4, { what: "the entry two down chosen" });
    assert.equal(await page.isVisible("[data-param=grDelay] .dropdown-list"), false);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains("dropdown-button")), true);

    // A switch toggles with Space.
    await hostSets("ndMode", 0, () => document.querySelector("[data-param=ndMode] [role=switch]").getAttribute("aria-checked") === "false");
    await clickAt(page, "[data-param=grDelay] .dropdown-button");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Shift+Tab");
    while (!(await focusedLabel(page)).startsWith("Trigger mode")) await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Space");
    await session.waitFor(async () => (await index("ndMode")) === 1, { what: "the decay's mode switched by Space" });
  } finally {
    await endLiveSession(session);
  }
});

// Walks the page with Tab until the focus comes round, noting each stop: its name (or text), the
// region it sits in, whether it can be seen and whether it shows a focus ring. The walk is given
// from the page's first stop, wherever the focus started.
async function tabWalk(page) {
  const stops = [];
  for (let i = 0; i < 300; ++i) {
    await page.keyboard.press("Tab");
    const stop = await page.evaluate(() => {
      const element = document.activeElement;
      if (!element || element === document.body) return null;
      element.dataset.tabStop ??= String(Math.random());
      const style = getComputedStyle(element);
      const region = element.closest("header, .presetbar, #secFilter, #secMeter, .viz-wrap, #secNoise, .easy-virevid, .tab-rail, .tab-panels");
      return {
        id: element.dataset.tabStop,
        first: element.id === "habitat",
        name: element.getAttribute("aria-label") || element.textContent.trim(),
        region: region ? (region.id || region.className.split(" ")[0] || region.localName) : "elsewhere",
        visible: element.checkVisibility({ visibilityProperty: true }),
        ring: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 1.5,
        ringColour: style.outlineColor,
        background: getComputedStyle(document.body).backgroundColor,
      };
    });
    if (!stop) continue;
    if (stops.some((seen) => seen.id === stop.id)) break;
    stops.push(stop);
  }
  const first = stops.findIndex((stop) => stop.first);
  return [...stops.slice(first), ...stops.slice(0, first)];
}

const readingOrder = ["header", "presetbar", "secFilter", "viz-wrap", "secNoise", "tab-rail", "tab-panels"];

for (const [uiScale, theme] of [[1, "dark"], [1.3, "white"]]) {
  test(`Tab walks the visible controls in reading order with a focus ring, ${theme} at scale ${uiScale}`, async () => {
    const session = await openPro(uiScale, { theme });
    const { page } = session;
    try {
      for (const tab of ["fx", "mod1", "mod2"]) {
        await showTab(session, tab);
        const stops = await tabWalk(page);
        const where = `${tab} tab`;
        assert.ok(stops.length > 20, `${where}: only ${stops.length} stops`);
        assert.deepEqual(stops.filter((stop) => !stop.visible).map((stop) => stop.name), [], `${where}: stops that cannot be seen`);
        assert.deepEqual(stops.filter((stop) => !stop.ring).map((stop) => stop.name), [], `${where}: stops without a focus ring`);
        assert.ok(stops.every((stop) => stop.ringColour !== stop.background), `${where}: the ring stands out from the page`);
        assert.deepEqual(stops.filter((stop) => !stop.name).map((stop) => stop.region), [], `${where}: unnamed stops`);
        const regions = [...new Set(stops.map((stop) => stop.region))];
        assert.deepEqual(regions, readingOrder, `${where}: regions in the order they are reached`);
        // Every slider the tab shows is a stop.
        const sliders = await page.evaluate(() => [...document.querySelectorAll("[role=slider]")]
          .filter((element) => element.checkVisibility({ visibilityProperty: true })).map((element) => element.getAttribute("aria-label")));
        const names = new Set(stops.map((stop) => stop.name));
        assert.deepEqual(sliders.filter((name) => !names.has(name)), [], `${where}: sliders Tab never reaches`);
      }
      const header = (await tabWalk(page)).slice(0, 5).map((stop) => stop.name);
      assert.deepEqual(header, ["Settings", "Show or hide the help", "Switch Easy / Pro", "Random sound (Shift = undo, Alt = variation)", "Mapping view (M)"]);
      // Easy: the header without the dice, the bar, the visualiser's macros and the view switch.
      await clickAt(page, "#modeToggle");
      await page.waitForFunction(() => document.body.classList.contains("mode-easy"));
      const easy = await tabWalk(page);
      assert.deepEqual([...new Set(easy.map((stop) => stop.region))], ["header", "presetbar", "viz-wrap", "easy-virevid"]);
      assert.deepEqual(easy.filter((stop) => !stop.visible || !stop.ring || !stop.name).map((stop) => stop.name), [], "Easy stops unseen, unringed or unnamed");
    } finally {
      await endLiveSession(session);
    }
  });
}

// Chromium's accessibility tree, flattened: each node's role, name, value and states.
async function accessibilityTree(page) {
  return (await accessibilityNodes(page)).filter((node) => !node.ignored).map((node) => {
    const property = (name) => node.properties?.find((entry) => entry.name === name)?.value?.value;
    return { role: node.role?.value, name: node.name?.value ?? "", value: node.value?.value, checked: property("checked"), selected: property("selected") };
  });
}

// What each role must carry for a reader to say what the control is and where it stands.
const roleNeeds = {
  slider: (node) => Number.isFinite(node.value),
  spinbutton: (node) => node.value !== undefined && node.value !== "",
  switch: (node) => node.checked === "true" || node.checked === "false",
  radio: (node) => node.checked === "true" || node.checked === "false",
  combobox: (node) => node.value !== undefined && node.value !== "",
  tab: (node) => node.selected === true || node.selected === false,
};

// The value texts readers speak for the sliders that show ("20.00 kHz", "35 ms"), by name.
const sliderTexts = (page) => page.evaluate(() => Object.fromEntries([...document.querySelectorAll("[role=slider]")]
  .filter((element) => element.checkVisibility({ visibilityProperty: true }))
  .map((element) => [element.getAttribute("aria-label"), element.getAttribute("aria-valuetext")])));

test("every control of every tab has a role, a name with its place and a value; decorations are hidden", async () => {
  const session = await openPro(1);
  const { page } = session;
  try {
    for (const mode of ["pro", "easy"]) {
      for (const tab of mode === "pro" ? ["fx", "mod1", "mod2"] : ["-"]) {
        if (mode === "pro") await showTab(session, tab);
        const tree = await accessibilityTree(page);
        const where = `${mode}, ${tab}`;
        const controls = tree.filter((node) => node.role in roleNeeds);
        const sliders = controls.filter((node) => node.role === "slider");
        assert.ok(sliders.length >= (mode === "pro" ? 12 : 5), `${where}: ${sliders.length} sliders`);
        for (const node of controls) {
          assert.ok(node.name, `${where}: a ${node.role} without a name`);
          assert.ok(roleNeeds[node.role](node), `${where}: ${node.role} "${node.name}" without its value or state (${JSON.stringify(node)})`);
        }
        // Sliders say where they are ("Cutoff, Filter") and speak their value as it is shown.
        for (const node of sliders) assert.match(node.name, /, /, `${where}: "${node.name}" says where it is`);
        const texts = await sliderTexts(page);
        assert.deepEqual(Object.entries(texts).filter(([, spoken]) => !spoken).map(([name]) => name), [], `${where}: sliders without a value text`);
        assert.deepEqual(tree.filter((node) => /[0-9A-F]{40,}/.test(node.name)).map((node) => node.role), [], `${where}: the code shimmer is read`);
        // The word mark is the one picture a reader names; the drawings are silent.
        assert.deepEqual(tree.filter((node) => ["image", "img", "canvas", "Canvas"].includes(node.role)).map((node) => node.name), ["KAVRO"], `${where}: pictures read`);
      }
      if (mode === "pro") {
        assert.match((await sliderTexts(page))["Volume, Output"], /dB$/);
        await clickAt(page, "#modeToggle");
        await page.waitForFunction(() => document.body.classList.contains("mode-easy"));
      }
    }
    // A value the host changes reaches the tree, within the throttle.
    await session.control("setParameter", { param: "mix", value: 0.25 });
    await session.waitFor(async () => (await sliderTexts(page))["Dry/wet, Output"] === "25%"
      && (await accessibilityTree(page)).some((node) => node.name === "Dry/wet, Output" && node.value === 0.25),
    { what: "the tree showing the host's 25 %" });
  } finally {
    await endLiveSession(session);
  }
});

test("the names follow the language", async () => {
  const session = await openPro(1, { lang: "de" });
  try {
    const names = (await accessibilityTree(session.page)).map((node) => node.name);
    assert.ok(names.includes("Grenzfrequenz, Filter"), "the cutoff in German");
    assert.ok(names.includes("Trocken/Nass, Ausgang"));
  } finally {
    await endLiveSession(session);
  }
});

test("the tab rail's arrows show the next tab either way, round from the last to the first", async () => {
  const session = await openPro(1);
  const { page } = session;
  const shownTab = () => page.evaluate(() => ({
    tab: document.querySelector(".sec-tab.on").dataset.tab,
    focused: document.activeElement.dataset.tab,
    panelsShown: [...document.querySelectorAll(".sec-tab")].filter((tab) => !document.getElementById(tab.dataset.panel).classList.contains("tab-hidden")).length,
  }));
  try {
    await showTab(session, "fx");
    for (const [key, tab] of [["ArrowRight", "mod1"], ["ArrowDown", "mod2"], ["ArrowRight", "fx"], ["ArrowLeft", "mod2"], ["ArrowUp", "mod1"]]) {
      await page.keyboard.press(key);
      assert.deepEqual(await shownTab(), { tab, focused: tab, panelsShown: 1 }, `after ${key}`);
    }
  } finally {
    await endLiveSession(session);
  }
});
