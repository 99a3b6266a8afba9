// Drives the editor through velbrook-pagehost with a headless Chromium as the page side of the
// editor's line protocol (editor/web/README.md), so browser tests exercise the real editor, relays
// and processor against the real page.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

// playwright-core is a dependency of the page's package, not of the repository root.
const { chromium } = createRequire(new URL("../../WebUI/package.json", import.meta.url))("playwright-core");

const backendHost = "juce.backend";
const juceRoot = `juce://${backendHost}/`;
// Chromium cannot serve the editor's custom scheme, so the page lives under plain http with every
// request routed here; nothing ever reaches a network.
const httpRoot = `http://${backendHost}/`;
const firstHarnessResultId = 1_000_000;
const hostExitGraceMs = 5000;
// The editor's size before it has read its settings or the page has asked for another.
const defaultEditorSize = { width: 640, height: 535 };
// How long the editor may take to apply a size the page asked for before the window follows what it has.
const editorResizeTimeoutMs = 2000;

const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-extensions",
  "--host-resolver-rules=MAP * ~NOTFOUND",
];

const emitByBackendCall = /^\s*window\.__JUCE__\.backend\.emitByBackend\(([\s\S]*)\)\s*;?\s*$/;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Where the plug-in keeps a user's files (ui-settings.json, Presets/) under a HOME.
export const productFolder = (home) => path.join(home, ".config", "KAVRO", "Velbrook");

/**
 * A temporary HOME holding `files` ({path inside the product folder: text}). Pass it to
 * openSession as options.home to keep it across sessions; the caller removes it with removeHome.
 */
export async function makeHome(files = {}) {
  const home = await mkdtemp(path.join(os.tmpdir(), "velbrook-web-"));
  // A user who has seen the tour, unless the test says what the settings hold (null: no file).
  const withSettings = { "ui-settings.json": JSON.stringify({ tourSeen: true }), ...files };
  for (const [name, text] of Object.entries(withSettings)) {
    if (text === null) continue;
    const file = path.join(productFolder(home), name);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, text);
  }
  return home;
}

export const removeHome = (home) => rm(home, { recursive: true, force: true });

/**
 * A session on a HOME of its own made from `files` (see makeHome), opened with `options` once its
 * page is alive, when given the page-side condition `ready` holds and its window has settled at the
 * editor's size (see session.windowSettled). The HOME is session.home;
 * endLiveSession checks that neither side saw an error, closes the session and removes the HOME.
 */
export async function openLiveSession(files = {}, options = {}, { ready = null, what = "the page ready", timeoutMs } = {}) {
  const home = await makeHome(files);
  const session = await openSession({ ...options, home });
  session.home = home;
  await session.ready;
  await session.waitFor(() => session.page.evaluate(() => window.__kavroUiAlive === true), { what: "the page alive" });
  if (ready) await session.waitFor(() => session.page.evaluate(ready), { what, timeoutMs });
  await session.windowSettled();
  return session;
}

/** Runs `body(session)` in a live session (see openLiveSession), which ends however the body does. */
export async function inLiveSession(files, body, { options = {}, ...readiness } = {}) {
  const session = await openLiveSession(files, options, readiness);
  try {
    await body(session);
  } finally {
    await endLiveSession(session);
  }
}

// A page-side condition for openLiveSession: the preset bar shows the current preset.
export const presetInBar = () => document.getElementById("preset-title").textContent !== "—";

const xmlEscape = (value) => value.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");

/** The text of a user preset file with these fields, its text attributes escaped. */
export function userPresetFile({ uuid, name, category = "", tags = [], description = "", author = "" }) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<KavroPreset format="1" uuid="${xmlEscape(uuid)}" name="${xmlEscape(name)}" category="${xmlEscape(category)}" tags="${xmlEscape(tags.join(","))}" author="${xmlEscape(author)}" description="${xmlEscape(description)}">
  <PARAMS schemaVersion="2"><PARAM id="cutoff" value="1000"/></PARAMS>
</KavroPreset>
`;
}

// Gestures reach the host a little after the page's input: collects them until every one of
// `params` has ended, then a while longer, so that a stray extra gesture is seen too.
export async function gesturesUntilEnd(session, params) {
  const taken = [];
  await session.waitFor(async () => {
    taken.push(...await session.control("takeGestures"));
    return params.every((param) => taken.some((gesture) => gesture.param === param && gesture.kind === "end"));
  }, { what: () => `the end of gestures on ${params} (got ${JSON.stringify(taken)})` });
  await sleep(250);
  taken.push(...await session.control("takeGestures"));
  return taken;
}

// A slider parameter's range as the editor told the page (start, end, skew), and the conversions.
function sliderRange(session, param) {
  return session.events.findLast((event) => event.eventId === `__juce__slider${param}` && event.payload.eventType === "propertiesChanged").payload;
}

export const normalisedOf = (session, param, plain) => {
  const { start, end, skew } = sliderRange(session, param);
  return ((plain - start) / (end - start)) ** skew;
};

export const plainOf = (session, param, n) => {
  const { start, end, skew } = sliderRange(session, param);
  return start + (end - start) * Math.min(1, Math.max(0, n)) ** (1 / skew);
};

// Sets a parameter as the host would and waits until `shownOn` (an element with aria-valuenow)
// shows it, so a test starts from a known value.
export async function setShown(session, param, value, shownOn) {
  await session.control("setParameter", { param, value });
  if (!shownOn) return sleep(150);
  await session.waitFor(() => session.page.$eval(shownOn, (element, expected) => Math.abs(Number(element.getAttribute("aria-valuenow")) - expected) <= Math.abs(expected) * 1e-4 + 1e-6, value),
    { what: `${shownOn} showing ${param} = ${value}` });
}

/** Chromium's accessibility tree of the page, every node as its DevTools protocol gives it (ignored ones too). */
export async function accessibilityNodes(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("Accessibility.enable");
    return (await cdp.send("Accessibility.getFullAXTree")).nodes;
  } finally {
    await cdp.detach();
  }
}

// ---------------------------------------------------------------- input where things are drawn
// A user can only press what the window shows: these helpers find an element's point in the
// window as it stands, never scroll it into view, and say what is wrong when it cannot be pressed
// there (hidden, outside the window, covered or clipped away).

// The session of each page, so that input waits until the window has followed the editor's size.
const sessionsByPage = new WeakMap();
const pointTimeoutMs = 5000;
// Two looks this far apart must find the element in the same place: it is not moving.
const settleMs = 20;

function describeTarget(target) {
  return typeof target === "string" ? target : String(target);
}

// Runs in the page: where `element` can be pressed, or what stops it.
function pressablePoint(element, { position, offset }) {
  const describe = (node) => {
    if (!node) return "nothing";
    const id = node.id ? `#${node.id}` : "";
    const classes = [...node.classList].map((name) => `.${name}`).join("");
    return `<${node.localName}${id}${classes}>`;
  };
  const rect = element.getBoundingClientRect();
  const box = { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
  if (!element.checkVisibility({ visibilityProperty: true }) || rect.width === 0 || rect.height === 0)
    return { box, problem: "is not visible" };
  const x = rect.left + (position ? position.x : rect.width / 2) + offset.x;
  const y = rect.top + (position ? position.y : rect.height / 2) + offset.y;
  const where = `(${x.toFixed(1)}, ${y.toFixed(1)})`;
  if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight)
    return { box, problem: `has its point ${where} outside the ${innerWidth} x ${innerHeight} window (box ${JSON.stringify(box)})` };
  const hit = document.elementFromPoint(x, y);
  if (hit !== element && !element.contains(hit))
    return { box, problem: `is not what shows at ${where}: ${describe(hit)} does (box ${JSON.stringify(box)})` };
  return { box, point: { x, y } };
}

/**
 * The centre of `target` (a selector or a Locator) in window pixels, or `position` ({x, y} from its
 * box's top left corner), moved by `offset` ({x, y}), once the window has followed the editor's size.
 * Fails, naming the target, unless the element is visible, at rest, its point inside the window and
 * the element itself (or one inside it) topmost there.
 */
export async function pointOf(page, target, { position = null, offset = { x: 0, y: 0 } } = {}) {
  await sessionsByPage.get(page)?.viewportFollowed();
  const locator = typeof target === "string" ? page.locator(target) : target;
  const look = () => locator.evaluate(pressablePoint, { position, offset }, { timeout: pointTimeoutMs });
  const deadline = performance.now() + pointTimeoutMs;
  for (let seen = await look(); ; ) {
    await sleep(settleMs);
    const again = await look();
    const resting = JSON.stringify(again.box) === JSON.stringify(seen.box);
    if (again.point && resting) return again.point;
    if (performance.now() > deadline)
      assert.fail(`${describeTarget(target)} ${again.problem ?? `is still moving (from ${JSON.stringify(seen.box)} to ${JSON.stringify(again.box)})`}`);
    seen = again;
  }
}

async function withModifiers(page, modifiers, act) {
  for (const key of modifiers) await page.keyboard.down(key);
  try {
    return await act();
  } finally {
    for (const key of modifiers.toReversed()) await page.keyboard.up(key);
  }
}

/**
 * Clicks where `target` shows (see pointOf). options: position and offset as pointOf's, modifiers
 * held during the click (["Shift"]), and page.mouse.click's button, clickCount and delay.
 */
export async function clickAt(page, target, { position, offset, modifiers = [], ...click } = {}) {
  const point = await pointOf(page, target, { position, offset });
  await withModifiers(page, modifiers, () => page.mouse.click(point.x, point.y, click));
  return point;
}

/** Moves the pointer to where `target` shows (see pointOf). */
export async function hoverAt(page, target, { position, offset } = {}) {
  const point = await pointOf(page, target, { position, offset });
  await page.mouse.move(point.x, point.y);
  return point;
}

/** Presses where `target` shows (see pointOf), moves by dx, dy in `steps` and releases, holding `modifiers`. */
export async function dragAt(page, target, dx, dy, { steps = 5, position, offset, modifiers = [] } = {}) {
  const point = await pointOf(page, target, { position, offset });
  await withModifiers(page, modifiers, async () => {
    await page.mouse.move(point.x, point.y);
    await page.mouse.down();
    await page.mouse.move(point.x + dx, point.y + dy, { steps });
    await page.mouse.up();
  });
  return point;
}

/**
 * Turns the mouse wheel over the list that holds `target` until the target shows whole in it, as a
 * user reaches a row of a list made to scroll. Clipping by anything but that list is left for
 * pointOf to find.
 */
export async function wheelUntilShown(page, target) {
  await sessionsByPage.get(page)?.viewportFollowed();
  const locator = typeof target === "string" ? page.locator(target) : target;
  let last = null;
  for (let turn = 0; turn < 20; ++turn) {
    last = await locator.evaluate((element) => {
      let list = element.parentElement;
      while (list && !(/auto|scroll/.test(getComputedStyle(list).overflowY) && list.scrollHeight > list.clientHeight))
        list = list.parentElement;
      if (!list) return { by: 0 };
      const shown = list.getBoundingClientRect();
      const box = element.getBoundingClientRect();
      const by = box.top < shown.top ? box.top - shown.top : box.bottom > shown.bottom ? box.bottom - shown.bottom : 0;
      const visibleBottom = Math.min(shown.bottom, innerHeight);
      return { by, over: { x: shown.left + shown.width / 2, y: (shown.top + visibleBottom) / 2 }, scrollTop: list.scrollTop };
    }, undefined, { timeout: pointTimeoutMs });
    if (last.by === 0) return;
    await page.mouse.move(last.over.x, last.over.y);
    await page.mouse.wheel(0, last.by);
    await sleep(50);
  }
  assert.fail(`${describeTarget(target)} does not come into its list by the wheel (${JSON.stringify(last)})`);
}

/** Types `text` into whatever has the focus, key by key. */
export async function typeText(page, text) {
  await page.keyboard.type(text);
}

export async function endLiveSession(session) {
  if (!session) return;
  try {
    assert.deepEqual({ pageErrors: session.pageErrors, protocolErrors: session.protocolErrors }, { pageErrors: [], protocolErrors: [] });
  } finally {
    await session.close();
    await removeHome(session.home);
  }
}

// A file of the product folder as text, or null when it does not exist.
export async function readHomeFile(home, name) {
  try {
    return await readFile(path.join(productFolder(home), name), "utf8");
  } catch (error) {
    if (error.code === "ENOENT") return null;
    throw error;
  }
}

function toJuceUrl(url) {
  const parsed = new URL(url);
  return parsed.host === backendHost ? `juce://${backendHost}${parsed.pathname}${parsed.search}${parsed.hash}` : url;
}

function toHttpUrl(url) {
  return url.startsWith(juceRoot) ? httpRoot + url.slice(juceRoot.length) : url;
}

// Returns {eventId, payload} for an editor event script, or null for any other script.
function decodeEmittedEvent(script) {
  const call = emitByBackendCall.exec(script);
  if (!call) return null;
  const [eventId, payloadText] = JSON.parse(`[${call[1]}]`);
  return { eventId, payload: JSON.parse(payloadText) };
}

function lines(stream, onLine) {
  readline.createInterface({ input: stream, crlfDelay: Infinity }).on("line", onLine);
}

// Like lines(), for a protocol stream that must be valid UTF-8: a line that is not reaches
// onInvalid as bytes, where a lenient decoder would have patched it up unseen.
function utf8Lines(stream, onLine, onInvalid) {
  const decoder = new TextDecoder("utf-8", { fatal: true });
  let pending = Buffer.alloc(0);
  stream.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end = pending.indexOf(0x0a); end >= 0; end = pending.indexOf(0x0a)) {
      const line = pending.subarray(0, end);
      pending = pending.subarray(end + 1);
      try {
        onLine(decoder.decode(line));
      } catch (error) {
        if (!(error instanceof TypeError)) throw error;
        onInvalid(line);
      }
    }
  });
}

// What the page host writes to stderr for a line of ours that the editor could not read.
const unreadableLineNotice = "velbrook-pagehost: unreadable line: ";

/**
 * Starts velbrook-pagehost and a headless Chromium showing the editor's page.
 * options.pagehost: the page host executable (default: $VELBROOK_PAGEHOST)
 * options.browser: the Chromium executable (default: /usr/bin/chromium)
 * options.loadTimeoutMs: how long `ready` may take (default 20 s)
 * options.controlTimeoutMs: how long one control command may take (default 10 s)
 * options.home: a HOME from makeHome, kept after close (default: a fresh one, removed on close)
 * options.context: Chromium browser-context options, such as { deviceScaleFactor: 2 }; without a
 *   viewport the window opens at the editor's size and follows it, as a host's window does
 * options.resources: {path: text or null} served in place of the editor's files (null: not found);
 *   with $VELBROOK_PAGE_DIR set, the page's files from that folder come first (a bundle from
 *   `node WebUI/build.mjs <dir>` beside a copy of index.html: page work without rebuilding the host)
 * options.bridge: false opens the page as a plain browser would, without the editor's script
 * options.pageScript: a function run in the page at document start, before any of the page's own scripts
 */
export async function openSession(options = {}) {
  const {
    pagehost = process.env.VELBROOK_PAGEHOST,
    browser: browserPath = "/usr/bin/chromium",
    loadTimeoutMs = 20_000,
    controlTimeoutMs = 10_000,
    context: contextOptions = {},
    resources: ownResources = {},
    bridge = true,
    pageScript = null,
  } = options;
  const resources = { ...pageFolderResources(process.env.VELBROOK_PAGE_DIR), ...ownResources };

  if (!pagehost)
    throw new Error("No page host: set VELBROOK_PAGEHOST to the velbrook-pagehost executable");

  const ownsHome = !options.home;
  const home = options.home ?? await makeHome();
  const removeOwnHome = () => (ownsHome ? removeHome(home) : Promise.resolve());
  let browser;
  try {
    browser = await chromium.launch({ executablePath: browserPath, headless: true, args: chromiumArgs });
    return await startSession({
      pagehost, browser, home, removeOwnHome, loadTimeoutMs, controlTimeoutMs, contextOptions, resources, bridge, pageScript,
    });
  } catch (error) {
    await browser?.close().catch(() => {});
    await removeOwnHome();
    throw error;
  }
}

function pageFolderResources(folder) {
  if (!folder) return {};
  const files = {};
  for (const name of readdirSync(folder)) files[`/${name}`] = readFileSync(path.join(folder, name), "utf8");
  if (files["/index.html"]) files["/"] = files["/index.html"];
  return files;
}

// The page's native-function call in a message it posts, or null for any other message.
function decodeNativeCall(text) {
  try {
    const { eventId, payload } = JSON.parse(text);
    return eventId === "__juce__invoke" ? payload : null;
  } catch {
    return null;
  }
}

async function startSession({
  pagehost, browser, home, removeOwnHome, loadTimeoutMs, controlTimeoutMs, contextOptions, resources, bridge, pageScript,
}) {
  // A test that names a window size keeps it; otherwise the window is the editor's, as in a host.
  const followsEditor = !("viewport" in contextOptions);
  const context = await browser.newContext(followsEditor ? { ...contextOptions, viewport: defaultEditorSize } : contextOptions);
  const page = await context.newPage();
  if (pageScript) await page.addInitScript(pageScript);

  const session = {
    page,
    home,
    events: [],
    pageErrors: [],
    // Everything the editor sent that the harness could not make sense of.
    protocolErrors: [],
    refusedNavigations: [],
    // The page's own native-function calls in the order it made them: {name, params}.
    nativeCalls: [],
  };
  sessionsByPage.set(page, session);

  let stderr = "";
  let failure = null;
  let closing = false;
  const pendingControl = new Map();
  const pendingResources = new Map();
  const eventWaiters = new Set();
  let nextControlId = 1;
  let nextResourceId = 1;
  let nextHarnessResultId = firstHarnessResultId;
  let initScript = null;
  const scriptsToRun = [];
  let runningScripts = false;

  let markReady;
  let failReady;
  session.ready = new Promise((resolve, reject) => { markReady = resolve; failReady = reject; });
  session.ready.catch(() => {}); // a session nobody awaits must not crash the process
  const readyTimer = setTimeout(
    () => failReady(new Error(`The page did not load within ${loadTimeoutMs} ms${describeStderr()}`)),
    loadTimeoutMs);

  function describeStderr() {
    return stderr.trim() ? `\npage host stderr:\n${stderr.trimEnd()}` : "";
  }

  function fail(reason) {
    if (failure) return;
    failure = new Error(reason + describeStderr());
    clearTimeout(readyTimer);
    failReady(failure);
    for (const { reject } of pendingControl.values()) reject(failure);
    pendingControl.clear();
    for (const answer of pendingResources.values()) answer(null);
    pendingResources.clear();
    for (const waiter of eventWaiters) waiter.reject(failure);
    eventWaiters.clear();
  }

  // Set once the page is fully wired, so nothing the host says can arrive before its handler.
  let host = null;

  function send(message) {
    if (!failure && host?.stdin.writable) host.stdin.write(JSON.stringify(message) + "\n");
  }

  function recordEvent(event) {
    session.events.push(event);
    const index = session.events.length - 1;
    for (const waiter of eventWaiters) waiter.offer(event, index);
  }

  // ---------------------------------------------------------------- the page side of the protocol
  await page.exposeBinding("__pagehostPost", (source, text) => {
    if (source.frame !== page.mainFrame()) return;
    const call = decodeNativeCall(String(text));
    if (call && call.resultId < firstHarnessResultId) session.nativeCalls.push({ name: call.name, params: call.params });
    send({ type: "message", text: String(text) });
    if (followsEditor && call?.name === "setEditorSize") followEditorSize(call.params);
  });

  page.on("console", (message) => {
    if (message.type() === "error") session.pageErrors.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => session.pageErrors.push(`page error: ${error.message}`));
  page.on("load", () => {
    send({ type: "loaded", url: toJuceUrl(page.url()) });
    clearTimeout(readyTimer);
    markReady();
  });

  function refuseNavigation(url) {
    const juceUrl = toJuceUrl(url);
    session.refusedNavigations.push(juceUrl);
    send({ type: "navigation-refused", url: juceUrl });
  }

  // A new window's first request comes before its frame exists.
  function navigationFrame(request) {
    try {
      return request.frame();
    } catch {
      return null;
    }
  }

  // The page may not open windows: its window's navigation is refused in the route, the window closed.
  context.on("page", (popup) => { if (popup !== page) popup.close().catch(() => {}); });

  function requestResource(pathname) {
    return new Promise((resolve) => {
      if (failure) return resolve(null);
      const id = nextResourceId++;
      pendingResources.set(id, resolve);
      send({ type: "resource-request", id, path: pathname });
    });
  }

  await context.route("**/*", (route) => answerRequest(route).catch((error) => {
    if (!closing) session.pageErrors.push(`routing ${route.request().url()} failed: ${error.message}`);
  }));

  async function answerRequest(route) {
    const request = route.request();
    const url = new URL(request.url());
    const isBackend = url.protocol === "http:" && url.host === backendHost;

    if (request.isNavigationRequest()) {
      if (navigationFrame(request) !== page.mainFrame() || !isBackend || url.pathname !== "/") {
        refuseNavigation(request.url());
        // An aborted navigation leaves the current document in place; other failures show an error page.
        // A new window's request may be gone with its window, which the context's page handler closes.
        return route.abort("aborted").catch(() => {});
      }
    }
    if (!isBackend) return route.abort("blockedbyclient");
    if (Object.hasOwn(resources, url.pathname)) {
      const text = resources[url.pathname];
      if (text === null) return route.fulfill({ status: 404, body: "" });
      const contentType = url.pathname.endsWith(".js") ? "text/javascript" : (url.pathname.endsWith(".svg") ? "image/svg+xml" : "text/html");
      return route.fulfill({ status: 200, contentType, body: text });
    }

    const answer = await requestResource(url.pathname);
    if (!answer) return route.abort("failed");
    if (!answer.found) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({ status: 200, contentType: answer.mime, body: Buffer.from(answer.data ?? "", "base64") });
  }

  async function load(url, script) {
    await initScript?.dispose();
    if (!bridge) {
      await page.goto(toHttpUrl(url), { waitUntil: "commit" });
      return;
    }
    // Indirect eval keeps the editor's script at global scope, exactly as a document-start script.
    initScript = await page.addInitScript({
      content: `if (window === window.top) {
  window.webkit = { messageHandlers: { __JUCE__: { postMessage: (text) => window.__pagehostPost(text) } } };
  (0, eval)(${JSON.stringify(script)});
}`,
    });
    await page.goto(toHttpUrl(url), { waitUntil: "commit" });
  }

  function evaluate(script) {
    try {
      const event = decodeEmittedEvent(script);
      if (event) recordEvent({ ...event, time: performance.now() });
    } catch (error) {
      session.protocolErrors.push(`undecodable event script (${error.message}): ${script.slice(0, 200)}`);
    }
    scriptsToRun.push(script);
    if (!runningScripts) runScripts();
  }

  // Scripts run strictly in arrival order. Those that arrive while the page is busy go in together,
  // one round trip for the lot, or a burst such as the relays' first values would trail far behind.
  async function runScripts() {
    runningScripts = true;
    while (scriptsToRun.length > 0) {
      const batch = scriptsToRun.splice(0);
      try {
        const failures = await page.evaluate((scripts) => scripts.flatMap((script) => {
          try {
            (0, eval)(script);
            return [];
          } catch (error) {
            return [String(error)];
          }
        }), batch);
        session.pageErrors.push(...failures.map((failure) => `editor script failed: ${failure}`));
      } catch (error) {
        // A page that is navigating away loses scripts; that is expected, but kept for inspection.
        session.pageErrors.push(`evaluate failed: ${error.message.split("\n")[0]}`);
      }
    }
    runningScripts = false;
  }

  function handleHostLine(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      session.protocolErrors.push(`not JSON: ${line.slice(0, 200)}`);
      return;
    }
    switch (message.type) {
      case "load":
        load(message.url, message.script).catch((error) => session.pageErrors.push(`load failed: ${error.message}`));
        break;
      case "evaluate":
        evaluate(message.script);
        break;
      case "resource": {
        const answer = pendingResources.get(message.id);
        if (!answer) {
          session.protocolErrors.push(`resource answer for unknown id ${message.id}`);
          break;
        }
        pendingResources.delete(message.id);
        answer(message);
        break;
      }
      // Unknown types are ignored, so either side can grow.
    }
  }

  // ---------------------------------------------------------------- the page host
  host = spawn(pagehost, [], {
    env: { ...process.env, HOME: home },
    stdio: ["pipe", "pipe", "pipe", "pipe"],
  });
  const controlChannel = host.stdio[3];
  host.stderr.setEncoding("utf8");
  host.stderr.on("data", (text) => { stderr += text; });
  lines(host.stderr, (line) => {
    if (line.startsWith(unreadableLineNotice))
      session.protocolErrors.push(`the page host could not read: ${line.slice(unreadableLineNotice.length)}`);
  });
  // A closed pipe shows up as an exit; without these handlers it would be an uncaught error.
  host.stdin.on("error", () => {});
  controlChannel.on("error", () => {});

  const stderrEnded = new Promise((resolve) => host.stderr.on("close", resolve));
  const hostExited = new Promise((resolve) => {
    host.on("error", (error) => { fail(`The page host could not start (${pagehost}): ${error.message}`); resolve(); });
    host.on("exit", async (code, signal) => {
      resolve();
      if (closing) return;
      // The exit can overtake the host's last words on stderr, which are what explains it.
      await Promise.race([stderrEnded, sleep(500)]);
      fail(`The page host exited early (code ${code}, signal ${signal})`);
    });
  });

  utf8Lines(host.stdout, handleHostLine, (bytes) =>
    session.protocolErrors.push(`not UTF-8: ${bytes.toString("latin1").slice(0, 200)}`));

  lines(controlChannel, (line) => {
    let answer;
    try {
      answer = JSON.parse(line);
    } catch {
      session.protocolErrors.push(`control channel, not JSON: ${line.slice(0, 200)}`);
      return;
    }
    const pending = pendingControl.get(answer.id);
    if (!pending) return;
    pendingControl.delete(answer.id);
    if ("error" in answer) pending.reject(new Error(`control ${pending.cmd}: ${answer.error}`));
    else pending.resolve(answer.result);
  });

  session.control = (cmd, fields = {}) => new Promise((resolve, reject) => {
    if (failure) return reject(failure);
    if (closing) return reject(new Error(`control ${cmd}: the session is closed`));
    const id = nextControlId++;
    const timer = setTimeout(() => {
      pendingControl.delete(id);
      reject(new Error(`control ${cmd}: no answer within ${controlTimeoutMs} ms${describeStderr()}`));
    }, controlTimeoutMs);
    pendingControl.set(id, {
      cmd,
      resolve: (result) => { clearTimeout(timer); resolve(result); },
      reject: (error) => { clearTimeout(timer); reject(error); },
    });
    controlChannel.write(JSON.stringify({ ...fields, id, cmd }) + "\n");
  });

  // ---------------------------------------------------------------- the window follows the editor
  // Each size the page asks for is followed in turn; a failure is kept for the next viewportFollowed().
  let following = Promise.resolve();
  let followFailure = null;

  async function fitWindowToEditor() {
    const { width, height } = await session.control("editor");
    const shown = page.viewportSize();
    if (shown.width !== width || shown.height !== height) await page.setViewportSize({ width, height });
  }

  function followEditorSize([width, height]) {
    following = following.then(async () => {
      // The editor applies the size on its message thread some time after the call.
      const deadline = performance.now() + editorResizeTimeoutMs;
      for (;;) {
        const editor = await session.control("editor");
        if ((editor.width === width && editor.height === height) || performance.now() > deadline) break;
        await sleep(20);
      }
      await fitWindowToEditor();
    }).catch((error) => {
      if (!closing && !failure) followFailure ??= new Error(`The window could not follow the editor's size: ${error.message}`);
    });
  }

  // Resolves once the window has followed every size the page has asked for so far.
  session.viewportFollowed = async () => {
    await following;
    if (failure) throw failure;
    if (followFailure) throw followFailure;
  };

  // Resolves once the window has followed and the page has asked for no other size for `quietMs`:
  // a page settles its height over its first moments, as texts and values arrive.
  session.windowSettled = async (quietMs = 400) => {
    for (;;) {
      const asked = session.nativeCalls.filter((call) => call.name === "setEditorSize").length;
      await session.viewportFollowed();
      await sleep(quietMs);
      if (session.nativeCalls.filter((call) => call.name === "setEditorSize").length === asked) return;
    }
  };

  // ---------------------------------------------------------------- waiting
  // Resolves with the first recorded event, past or future, for which predicate(event, index) holds.
  session.waitForEvent = (predicate, timeoutMs = 5000) => new Promise((resolve, reject) => {
    if (failure) return reject(failure);
    const found = session.events.findIndex(predicate);
    if (found >= 0) return resolve(session.events[found]);

    const waiter = {
      offer(event, index) {
        if (!predicate(event, index)) return;
        this.finish();
        resolve(event);
      },
      reject(error) { this.finish(); reject(error); },
      finish() { clearTimeout(timer); eventWaiters.delete(waiter); },
    };
    const timer = setTimeout(() => {
      eventWaiters.delete(waiter);
      reject(new Error(`No matching event within ${timeoutMs} ms (${session.events.length} events recorded)`));
    }, timeoutMs);
    eventWaiters.add(waiter);
  });

  // Polls condition() until it returns a truthy value, which it resolves with. `what` names the
  // awaited state in the timeout message; a function is asked only then, so it can list what is missing.
  session.waitFor = async (condition, { timeoutMs = 5000, what = "condition" } = {}) => {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      if (failure) throw failure;
      const value = await condition();
      if (value) return value;
      if (performance.now() > deadline)
        throw new Error(`Timed out after ${timeoutMs} ms waiting for ${typeof what === "function" ? what() : what}`);
      await sleep(25);
    }
  };

  // Calls a native function the way the front-end library does, from the page, with result ids far
  // above the library's own so both can run side by side.
  session.callNative = (name, ...params) => page.evaluate(
    ([name, params, resultId, timeoutMs]) => new Promise((resolve, reject) => {
      const backend = window.__JUCE__.backend;
      const timer = setTimeout(() => {
        backend.removeEventListener(token);
        reject(new Error(`native function ${name} did not complete within ${timeoutMs} ms`));
      }, timeoutMs);
      const token = backend.addEventListener("__juce__complete", ({ promiseId, result }) => {
        if (promiseId !== resultId) return;
        clearTimeout(timer);
        backend.removeEventListener(token);
        resolve(result);
      });
      backend.emitEvent("__juce__invoke", { name, params, resultId });
    }),
    [name, params, nextHarnessResultId++, controlTimeoutMs]);

  // ---------------------------------------------------------------- teardown
  session.close = async () => {
    if (closing) return;
    closing = true;
    clearTimeout(readyTimer);
    send({ type: "quit" });
    host.stdin.end();
    controlChannel.end();
    await browser.close().catch(() => {});
    const killTimer = setTimeout(() => host.kill("SIGKILL"), hostExitGraceMs);
    await hostExited;
    clearTimeout(killTimer);
    await removeOwnHome();
  };

  // The page loads into a window of the editor's size, which it may have kept from an earlier session.
  if (followsEditor) {
    try {
      await fitWindowToEditor();
    } catch (error) {
      await session.close();
      throw error;
    }
  }
  send({ type: "ready", window: 0 });
  return session;
}
