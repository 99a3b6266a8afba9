// The page's frame in Chromium against the real editor: boot from stored settings, failed starts,
// the browser lockdown, fit and scale, Easy and Pro.
import { test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, makeHome, openSession, readHomeFile, removeHome, sleep, typeText } from "./harness.mjs";

// A window of its own size, which does not follow the editor: for the tests of the fit itself.
const fixedWindow = { viewport: { width: 1200, height: 1000 } };

// A session for one test; the page must have come alive without a page or protocol error.
async function withSession(options, body) {
  const session = await openSession(options);
  try {
    await session.ready;
    await session.waitFor(() => session.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
    await body(session);
    assert.deepEqual({ pageErrors: session.pageErrors, protocolErrors: session.protocolErrors },
      { pageErrors: [], protocolErrors: [] });
  } finally {
    await session.close();
  }
}

const shell = (page) => page.evaluate(() => ({
  body: [...document.body.classList].sort(),
  boot: document.documentElement.classList.contains("boot"),
  scale: Number(getComputedStyle(document.documentElement).getPropertyValue("--uiscale")),
  contentHeight: document.querySelector(".plugin").offsetHeight,
  accent: getComputedStyle(document.body).getPropertyValue("--accent").trim(),
  lang: document.documentElement.lang,
  modeToggle: document.getElementById("modeToggle").textContent,
}));

const callsNamed = (session, name) => session.nativeCalls.filter((call) => call.name === name).map((call) => call.params);

test("the page boots from the stored settings and writes none of them back", async (t) => {
  const cases = [
    {
      name: "nothing stored",
      stored: null,
      tour: true,
      expected: { body: ["hc", "mode-easy"], scale: 1, accent: "#a98fd6", lang: "en", modeToggle: "PRO ▸", theme: "dark", oversampling: 1 },
    },
    {
      name: "every setting",
      stored: { mode: "pro", uiScale: 1.2, theme: "white", accent: "cascade", contrast: "normal", lang: "de",
        bullseye: false, oversampling: 2, combValue: "note", tourSeen: true },
      expected: { body: ["mode-pro", "viz-off", "white"], scale: 1.3, accent: "#2d00f7", lang: "de", modeToggle: "◂ EASY", theme: "white", oversampling: 2 },
    },
    {
      name: "foreign values",
      tour: true,
      stored: { mode: "PRO", uiScale: "abc", theme: 7, accent: "__proto__", contrast: "low", lang: "<b>", oversampling: "0" },
      expected: { body: ["hc", "mode-easy"], scale: 1, accent: "#a98fd6", lang: "en", modeToggle: "PRO ▸", theme: "dark", oversampling: 1 },
    },
    {
      name: "oversampling off",
      tour: true,
      stored: { oversampling: 0, uiScale: 1.1 },
      expected: { body: ["hc", "mode-easy"], scale: 1, accent: "#a98fd6", lang: "en", modeToggle: "PRO ▸", theme: "dark", oversampling: 0 },
    },
  ];
  for (const { name, stored, tour = false, expected } of cases) {
    await t.test(name, async () => {
      const storedText = stored === null ? null : JSON.stringify(stored, null, 2);
      const home = await makeHome({ "ui-settings.json": storedText });
      try {
        await withSession({ home }, async (session) => {
          const { page } = session;
          await session.waitFor(async () => callsNamed(session, "setEditorSize").length > 0, { what: "a size request" });
          await session.viewportFollowed();
          // The tour greets a user who has not closed it yet, in the frame after the page shows.
          await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
          assert.equal(await page.evaluate(() => document.body.classList.contains("touring")), tour, "the tour started");
          const { body, boot, scale, contentHeight, accent, lang, modeToggle } = await shell(page);
          // The plug-in reads the stored value its own way at start; the page's call follows on the
          // editor's message thread.
          await session.waitFor(async () => (await session.control("editor")).oversampling === expected.oversampling,
            { what: "the plug-in at the page's oversampling" });
          const editor = await session.control("editor");
          assert.deepEqual(
            { body: body.filter((name) => !["themed", "lowdpi", "touring"].includes(name)), scale, accent, lang, modeToggle,
              theme: editor.theme, oversampling: editor.oversampling },
            expected);
          assert.equal(boot, false);
          assert.deepEqual(callsNamed(session, "setOversampling"), [[expected.oversampling]]);
          // Whole pixels rounded up: a window a fraction short would fit the page just under its scale.
          const wholeUp = (value) => Math.ceil(value - 1e-6);
          assert.deepEqual(callsNamed(session, "setEditorSize"), [[wholeUp(640 * expected.scale), wholeUp(contentHeight * expected.scale)]]);
          assert.deepEqual(callsNamed(session, "setUiSetting"), []);
          assert.equal(await page.textContent("#cfgVersion"), " · V1.1.0");
          await sleep(300);
          const written = await readHomeFile(home, "ui-settings.json");
          // The editor adds its own size to the file; the page's keys stay as they were.
          const pageKeys = written === null ? {} : JSON.parse(written);
          delete pageKeys.editorW;
          delete pageKeys.editorH;
          assert.deepEqual(pageKeys, stored ?? {});
        });
      } finally {
        await removeHome(home);
      }
    });
  }
});

test("a mode change is written at once and the next editor opens in it", async () => {
  const home = await makeHome();
  try {
    await withSession({ home }, async (session) => {
      await clickAt(session.page, "#modeToggle");
      await session.waitFor(async () => JSON.parse(await readHomeFile(home, "ui-settings.json") ?? "{}").mode === "pro",
        { what: "mode pro in ui-settings.json" });
      assert.deepEqual(callsNamed(session, "setUiSetting"), [["mode", "pro"]]);
    });
    await withSession({ home }, async (session) => {
      assert.ok((await shell(session.page)).body.includes("mode-pro"));
    });
  } finally {
    await removeHome(home);
  }
});

test("a page whose script fails shows the diagnostics banner and says it did not start", async (t) => {
  const banner = (page) => page.evaluate(() => {
    const element = document.getElementById("diagnostics");
    if (!element) return null;
    return {
      lines: [...element.children].map((line) => line.textContent),
      heightShare: element.getBoundingClientRect().height / innerHeight,
      boot: document.documentElement.classList.contains("boot"),
      maxHeight: getComputedStyle(element).maxHeight,
    };
  });
  const heading = "VELBROOK DIAGNOSTICS · please send this screenshot to support[ CLOSE ]";
  const noStart = /^NO START: UI script did not start \(engine: Mozilla\/5\.0 .*\)$/;
  const manyErrors = [
    "setTimeout(() => { throw new Error('ResizeObserver loop completed with undelivered notifications'); });",
    ...Array.from({ length: 7 }, (_, i) => `setTimeout(() => { throw new Error('fault ${i % 6}'); }, ${i * 10});`),
  ].join("\n");
  const cases = [
    {
      name: "bundle missing",
      bundle: null,
      expected: [/^LOAD FAILED: http:\/\/juce\.backend\/bundle\.js$/, noStart],
    },
    {
      name: "bundle throwing",
      bundle: "throw new Error('broken bundle');",
      expected: [/^ERROR: Uncaught Error: broken bundle {2}\[http:\/\/juce\.backend\/bundle\.js:1:7\]$/, noStart],
    },
    {
      name: "five reports at most, repeats and benign ones left out",
      bundle: manyErrors,
      expected: [0, 1, 2, 3, 4].map((i) => new RegExp(`^ERROR: Uncaught Error: fault ${i} {2}\\[`)),
    },
  ];
  for (const { name, bundle, expected } of cases) {
    await t.test(name, async () => {
      const session = await openSession({ resources: { "/bundle.js": bundle } });
      try {
        await session.ready;
        const started = performance.now();
        await session.waitFor(async () => (await banner(session.page))?.lines.length >= 2, { what: "a banner" });
        assert.ok(performance.now() - started < 1500, "the first report shows at once");
        await sleep(3300);
        const shown = await banner(session.page);
        assert.equal(shown.lines[0], heading);
        assert.equal(shown.lines.length, expected.length + 1, shown.lines.join("\n"));
        expected.forEach((pattern, i) => assert.match(shown.lines[i + 1], pattern));
        assert.equal(shown.boot, false, "the page behind shows");
        assert.equal(shown.maxHeight, "60%");
        assert.ok(shown.heightShare <= 0.6);

        await clickAt(session.page, "#diagnostics [role=button]");
        assert.equal(await banner(session.page), null, "[ CLOSE ] removes the banner");
      } finally {
        await session.close();
      }
    });
  }
});

test("without the plug-in the page boots on its defaults", async () => {
  const session = await openSession({ bridge: false });
  try {
    await session.ready;
    await session.waitFor(() => session.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
    await session.waitFor(() => session.page.evaluate(() => document.body.classList.contains("touring")), { what: "the tour" });
    await clickAt(session.page, ".tour-back");
    const { body, boot, scale } = await shell(session.page);
    assert.deepEqual({ body: body.filter((name) => name !== "lowdpi"), boot, scale },
      { body: ["hc", "mode-easy", "themed"], boot: false, scale: 1 });
    assert.equal(await session.page.$("#diagnostics"), null);
    assert.deepEqual(await session.page.evaluate(() => ({
      title: document.title,
      texts: [".title", ".subtitle", "#modeToggle", "#mapBtn", "#preset-name"].map((selector) => document.querySelector(selector).textContent),
      tips: ["#habitat", "#titleBlock", "#modeToggle", "#diceBtn", "#mapBtn"].map((selector) => document.querySelector(selector).title),
      logo: document.getElementById("logo").alt,
    })), {
      title: "Velbrook",
      texts: ["VELBROOK", "THE TEXTURE MACHINE · NOISE–FM FILTER", "PRO ▸", "MAP", "—"],
      tips: ["UI Size", "Show or hide the help", "Switch Easy / Pro", "Random sound (Shift = undo, Alt = variation)", "Mapping view (M)"],
      logo: "KAVRO",
    });
    await clickAt(session.page, "#modeToggle");
    assert.ok((await shell(session.page)).body.includes("mode-pro"), "the page still works");
    assert.equal(await session.page.textContent("#modeToggle"), "◂ EASY");
    assert.ok(await session.page.$eval(".subtitle", (subtitle) => subtitle.scrollWidth <= subtitle.clientWidth),
      "the subtitle shows whole beside the dice");
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.close();
  }
});

test("the lockdown stops the browser's defaults, and the page's own listeners still hear every event", async () => {
  await withSession({}, async ({ page }) => {
    const cases = [
      { event: "contextmenu", init: {}, prevented: true },
      { event: "wheel", init: { ctrlKey: true, deltaY: -100 }, prevented: true },
      { event: "wheel", init: { metaKey: true, deltaY: 100 }, prevented: true },
      { event: "wheel", init: { deltaY: 100 }, prevented: false },
      { event: "gesturestart", init: {}, prevented: true },
      { event: "gesturechange", init: {}, prevented: true },
      { event: "gestureend", init: {}, prevented: true },
      { event: "keydown", init: { key: "F5" }, prevented: true },
      { event: "keydown", init: { key: "F12" }, prevented: true },
      ...["+", "-", "=", "0", "r", "R", "f", "p", "s", "u", "g", "j"].map((key) =>
        ({ event: "keydown", init: { key, ctrlKey: true }, prevented: true })),
      { event: "keydown", init: { key: "0", metaKey: true }, prevented: true },
      { event: "keydown", init: { key: "I", ctrlKey: true, shiftKey: true }, prevented: true },
      { event: "keydown", init: { key: "C", ctrlKey: true, shiftKey: true }, prevented: true },
      { event: "keydown", init: { key: "c", ctrlKey: true }, prevented: false },
      { event: "keydown", init: { key: "v", ctrlKey: true }, prevented: false },
      { event: "keydown", init: { key: "a", ctrlKey: true }, prevented: false },
      { event: "keydown", init: { key: "i", ctrlKey: true }, prevented: false },
      { event: "keydown", init: { key: "r" }, prevented: false },
      { event: "keydown", init: { key: "Escape" }, prevented: false },
      { event: "mousedown", init: { button: 1 }, prevented: true },
      { event: "mousedown", init: { button: 0 }, prevented: false },
      { event: "dragover", init: { files: true }, prevented: true },
      { event: "drop", init: { files: true }, prevented: true },
      { event: "dragover", init: {}, prevented: false },
    ];
    const results = await page.evaluate((cases) => cases.map(({ event, init }) => {
      const target = document.getElementById("preset-name");
      let heard = false;
      const listener = () => { heard = true; };
      target.addEventListener(event, listener);
      const options = { ...init, bubbles: true, cancelable: true };
      let dispatched;
      if (event === "wheel") dispatched = new WheelEvent(event, options);
      else if (event === "keydown") dispatched = new KeyboardEvent(event, options);
      else if (event === "mousedown" || event === "contextmenu") dispatched = new MouseEvent(event, options);
      else if (event.startsWith("drag") || event === "drop") {
        const dataTransfer = new DataTransfer();
        if (init.files) dataTransfer.items.add(new File(["x"], "dropped.txt"));
        else dataTransfer.setData("text/plain", "x");
        dispatched = new DragEvent(event, { ...options, dataTransfer });
      } else dispatched = new Event(event, options);
      target.dispatchEvent(dispatched);
      target.removeEventListener(event, listener);
      return { prevented: dispatched.defaultPrevented, heard };
    }), cases);
    assert.deepEqual(results.map((result, i) => ({ ...cases[i], ...result })),
      cases.map((entry) => ({ ...entry, heard: true })));
  });
});

test("copy and paste work in a text field, which has the keyboard only while it has the focus", async () => {
  await withSession({ context: { permissions: ["clipboard-read", "clipboard-write"] } }, async (session) => {
    const { page } = session;
    const owner = async () => (await session.control("editor")).keyboardOwner;
    await session.waitFor(async () => (await owner()) === "host", { what: "the keyboard with the host" });
    // The shell has no text field of its own yet; the later parts' fields are plain inputs like this.
    await page.evaluate(() => document.querySelector(".presetbar").append(Object.assign(document.createElement("input"), { id: "field", type: "text" })));
    await clickAt(page, "#field");
    await session.waitFor(async () => (await owner()) === "page", { what: "the keyboard with the page" });
    await typeText(page, "noise");
    await page.keyboard.press("ControlOrMeta+A");
    await page.keyboard.press("ControlOrMeta+C");
    await page.keyboard.press("End");
    await page.keyboard.press("ControlOrMeta+V");
    assert.equal(await page.inputValue("#field"), "noisenoise");
    // Beside the field, on the bar itself: nothing there takes the keyboard.
    await clickAt(page, ".presetbar", { position: { x: 3, y: 3 } });
    await session.waitFor(async () => (await owner()) === "host", { what: "the keyboard back with the host" });
  });
});

test("the content fits the window: never larger than the user scale, smaller when the window is", async (t) => {
  const cases = [
    { userScale: 1, window: [640, "content"], scale: () => 1 },
    { userScale: 1, window: [1200, 1000], scale: () => 1 },
    { userScale: 1, window: [320, 1000], scale: () => 0.5 },
    { userScale: 1, window: [640, 300], scale: (h) => 300 / h },
    { userScale: 1.3, window: [1200, 1200], scale: () => 1.3 },
    { userScale: 1.3, window: [700, 1200], scale: () => 700 / 640 },
    { userScale: 1.3, window: [832, "content"], scale: () => 1.3 },
  ];
  for (const userScale of [1, 1.3]) {
    const home = await makeHome({ "ui-settings.json": JSON.stringify({ uiScale: userScale, tourSeen: true }) });
    try {
      await withSession({ home, context: fixedWindow }, async (session) => {
        const { page } = session;
        const { contentHeight } = await shell(page);
        assert.deepEqual(callsNamed(session, "setEditorSize"),
          [[Math.round(640 * userScale), Math.round(contentHeight * userScale)]]);
        for (const { window: [width, height], scale } of cases.filter((entry) => entry.userScale === userScale)) {
          const windowHeight = height === "content" ? Math.round(contentHeight * userScale) : height;
          await t.test(`${userScale} in ${width} x ${windowHeight}`, async () => {
            await page.setViewportSize({ width, height: windowHeight });
            // Hairlines stay one device pixel at any zoom, so the content's height in design pixels
            // grows a little as it shrinks; the fit follows the height it measures.
            let shown;
            await session.waitFor(async () => {
              shown = await shell(page);
              return Math.abs(shown.scale - scale(shown.contentHeight)) < 0.0015;
            }, { what: () => `scale ${scale(shown.contentHeight)}, shown ${shown.scale}` });
            const box = await page.locator(".plugin").boundingBox();
            assert.ok(box.width <= width + 0.5 && box.height <= windowHeight + 0.5, `fits: ${JSON.stringify(box)}`);
          });
        }
      });
    } finally {
      await removeHome(home);
    }
  }
});

test("Easy and Pro keep the canvas where it is; the scale holds while the window follows, then settles", async () => {
  // The window here follows the editor only when the test says so.
  await withSession({ context: fixedWindow }, async (session) => {
    const { page } = session;
    const canvasTop = () => page.$eval(".vizcanvas", (canvas) => canvas.getBoundingClientRect().top);
    const easy = await shell(page);
    const easyCanvasTop = await canvasTop();
    await page.setViewportSize({ width: 640, height: easy.contentHeight });
    await sleep(100);

    await clickAt(page, "#modeToggle");
    const pro = await shell(page);
    assert.ok(pro.contentHeight > easy.contentHeight, "Pro adds the bottom plate");
    assert.equal(await canvasTop(), easyCanvasTop);
    assert.deepEqual(callsNamed(session, "setEditorSize").at(-1), [640, pro.contentHeight]);
    await sleep(200);
    assert.equal((await shell(page)).scale, 1, "pinned while the window catches up");
    await sleep(500);
    const settled = await shell(page);
    assert.ok(Math.abs(settled.scale - easy.contentHeight / settled.contentHeight) < 0.0015,
      `a window that did not follow: ${JSON.stringify(settled)}`);

    await page.setViewportSize({ width: 640, height: pro.contentHeight });
    await session.waitFor(async () => (await shell(page)).scale === 1, { what: "scale 1 once the window has followed" });
    await clickAt(page, "#modeToggle");
    assert.equal((await shell(page)).contentHeight, easy.contentHeight);
    assert.equal(await canvasTop(), easyCanvasTop);
    assert.deepEqual(callsNamed(session, "setEditorSize").at(-1), [640, easy.contentHeight]);
  });
});

test("screens below 1.5 device pixels per CSS pixel get the low-resolution look", async (t) => {
  for (const [deviceScaleFactor, lowResolution] of [[1, true], [1.25, true], [1.5, false], [2, false]]) {
    await t.test(`ratio ${deviceScaleFactor}`, async () => {
      await withSession({ context: { deviceScaleFactor } }, async ({ page }) => {
        assert.equal((await shell(page)).body.includes("lowdpi"), lowResolution);
      });
    });
  }
});

test("a preset named like markup shows exactly those characters and makes no element", async () => {
  const hostileName = `<img src=x onerror="window.__injected = true">`;
  const escaped = hostileName.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");
  const home = await makeHome({
    "Presets/Hostile.preset": `<?xml version="1.0" encoding="UTF-8"?>
<KavroPreset format="1" uuid="user-hostile" name="${escaped}" category="Texture">
  <PARAMS schemaVersion="2"><PARAM id="cutoff" value="1000"/></PARAMS>
</KavroPreset>
`,
  });
  try {
    await withSession({ home }, async (session) => {
      assert.equal(await session.callNative("loadPreset", "user-hostile"), true);
      await session.waitFor(async () => (await session.page.textContent("#preset-name")) === hostileName,
        { what: "the hostile name on the page" });
      assert.deepEqual(await session.page.evaluate(() => [document.querySelectorAll("img").length, window.__injected]),
        [1, undefined], "only the word mark is an image");
    });
  } finally {
    await removeHome(home);
  }
});
