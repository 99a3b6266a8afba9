// The page's pure logic, called directly: settings coercion, fit maths, accent colours, keys and
// where lists open.
import { test } from "node:test";
import assert from "node:assert/strict";
import { accentColours, accents, contrastRatio, hexToHsl, hslToHex, readableOnWhite } from "../../WebUI/src/accent.js";
import { fittedScale, hostSizeRequest, scaleChanged, windowHasFollowed } from "../../WebUI/src/fit.js";
import { keyAction } from "../../WebUI/src/pagekeys.js";
import { listPlacement } from "../../WebUI/src/popover.js";
import { mascotMotion, mascotPerch, moveRunning, navigation, popoverPlacement } from "../../WebUI/src/tourlogic.js";
import { readSettings } from "../../WebUI/src/uicfg.js";

const defaults = {
  mode: "easy", uiScale: 1, theme: "dark", accent: "lavender", contrast: "high", lang: "en",
  bullseye: true, oversampling: 1, combValue: "freq", tourSeen: false,
};

test("stored settings are read defensively, each foreign value meaning the default", async (t) => {
  const cases = [
    { name: "nothing stored", stored: {}, expected: {} },
    { name: "not an object", stored: "x", expected: {} },
    { name: "an array", stored: [1, 2], expected: {} },
    { name: "null", stored: null, expected: {} },
    {
      name: "every value set",
      stored: { mode: "pro", uiScale: 1.3, theme: "white", accent: "summer", contrast: "normal", lang: "fr",
        bullseye: false, oversampling: 0, combValue: "note", tourSeen: true, editorW: 832 },
      expected: { mode: "pro", uiScale: 1.3, theme: "white", accent: "summer", contrast: "normal", lang: "fr",
        bullseye: false, oversampling: 0, combValue: "note", tourSeen: true },
    },
    { name: "scale 1.2 snaps up", stored: { uiScale: 1.2 }, expected: { uiScale: 1.3 } },
    { name: "scale 1.1 snaps down", stored: { uiScale: 1.1 }, expected: { uiScale: 1 } },
    { name: "scale 4", stored: { uiScale: 4 }, expected: { uiScale: 1.3 } },
    { name: "scale as text", stored: { uiScale: "1.25" }, expected: { uiScale: 1.3 } },
    { name: "scale not a number", stored: { uiScale: "abc" }, expected: {} },
    { name: "scale null, true, NaN-ish", stored: { uiScale: null }, expected: {} },
    { name: "scale true", stored: { uiScale: true }, expected: {} },
    {
      name: "near misses",
      stored: { mode: "Pro", theme: "White", contrast: "low", lang: "EN", bullseye: 0, oversampling: "2",
        combValue: "Note", tourSeen: "true" },
      expected: {},
    },
    { name: "oversampling out of range", stored: { oversampling: 3 }, expected: {} },
    { name: "oversampling fractional", stored: { oversampling: 1.5 }, expected: {} },
    { name: "accent from the object's prototype", stored: { accent: "toString" }, expected: {} },
    { name: "keys on the prototype only", stored: Object.create({ mode: "pro" }), expected: {} },
    { name: "a __proto__ key from JSON", stored: JSON.parse('{"__proto__": {"mode": "pro"}}'), expected: {} },
  ];
  for (const { name, stored, expected } of cases)
    await t.test(name, () => assert.deepEqual(readSettings(stored), { ...defaults, ...expected }));
});

test("the fit never enlarges beyond the user scale and shrinks to the tighter side", async (t) => {
  const cases = [
    { userScale: 1, windowWidth: 640, windowHeight: 500, contentHeight: 500, scale: 1 },
    { userScale: 1, windowWidth: 1280, windowHeight: 1000, contentHeight: 500, scale: 1 },
    { userScale: 1.3, windowWidth: 832, windowHeight: 650, contentHeight: 500, scale: 1.3 },
    { userScale: 1.3, windowWidth: 2000, windowHeight: 2000, contentHeight: 500, scale: 1.3 },
    { userScale: 1, windowWidth: 320, windowHeight: 500, contentHeight: 500, scale: 0.5 },
    { userScale: 1.3, windowWidth: 640, windowHeight: 1000, contentHeight: 500, scale: 1 },
    { userScale: 1, windowWidth: 640, windowHeight: 250, contentHeight: 500, scale: 0.5 },
    { userScale: 1.3, windowWidth: 832, windowHeight: 500, contentHeight: 500, scale: 1 },
    { userScale: 1, windowWidth: 640, windowHeight: 500, contentHeight: 0, scale: 1 },
    { userScale: 1, windowWidth: 0, windowHeight: 0, contentHeight: 500, scale: 1 },
  ];
  for (const { scale, ...fit } of cases)
    await t.test(JSON.stringify(fit), () => assert.equal(fittedScale(fit), scale));
});

test("refits ignore changes inside the dead band; a pinned mode switch ends once the window has followed", () => {
  assert.deepEqual([scaleChanged(1, 1.0014), scaleChanged(1, 1.0015), scaleChanged(1.3, 1.2)], [false, true, true]);
  assert.deepEqual([windowHasFollowed(1.2986, 1.3), windowHasFollowed(1.298, 1.3)], [true, false]);
});

test("the host is asked for the design size times the user scale, rounded up, never for a layout without height", async (t) => {
  const cases = [
    { userScale: 1, contentHeight: 463, size: [640, 463] },
    { userScale: 1.3, contentHeight: 463, size: [832, 602] },
    { userScale: 1.3, contentHeight: 688, size: [832, 895] },
    { userScale: 1.3, contentHeight: 613, size: [832, 797] },
    { userScale: 1, contentHeight: 0, size: null },
    { userScale: 1.3, contentHeight: Number.NaN, size: null },
  ];
  for (const { userScale, contentHeight, size } of cases)
    await t.test(`${userScale} x ${contentHeight}`, () => assert.deepEqual(hostSizeRequest(userScale, contentHeight), size));
});

test("every accent reads on the white theme, as light as it may be, and keeps its own colour in the dark", async (t) => {
  const panel = "#f4f5f7";
  for (const key of Object.keys(accents)) {
    await t.test(key, () => {
      const palette = accents[key];
      const own = palette.colour ?? palette.stops[0];
      const dark = accentColours(key, "dark");
      assert.equal(dark.accent, own);
      assert.equal(dark.negative, palette.stops ? palette.stops.at(-1) : (palette.negative ?? dark.negative));

      const white = accentColours(key, "white");
      for (const [role, colour] of [["accent", white.accent], ["negative", white.negative]]) {
        assert.ok(contrastRatio(colour, panel) >= 3, `${role} ${colour}: ${contrastRatio(colour, panel)}`);
        const original = role === "accent" ? dark.accent : dark.negative;
        if (colour === original) continue;
        // Darkened only as far as needed: a little lighter would no longer read.
        const [hue, saturation, lightness] = hexToHsl(colour);
        assert.ok(contrastRatio(hslToHex(hue, saturation, lightness + 0.03), panel) < 3, `${role} ${colour} is darker than needed`);
        assert.ok(saturation >= 0.44, `${role} ${colour} keeps saturation 0.45 (${saturation})`);
      }
    });
  }
});

test("accent tokens: the palette's own in the dark, derived from the hue in white, lavender for unknown keys", () => {
  assert.deepEqual(accentColours("lavender", "dark"),
    { key: "lavender", accent: "#a98fd6", negative: "#bcd68f", line: "#3a2f55", bg: "#161028", ink: "#1a1030", ring: ["#a98fd6", "#bcd68f"] });
  assert.deepEqual(accentColours("no-such-accent", "dark"), accentColours("lavender", "dark"));
  assert.equal(accentColours("cyan", "dark").negative, hslToHex(hexToHsl("#35e0d0")[0] + 180, ...hexToHsl("#35e0d0").slice(1)));
  const aurora = accentColours("aurora", "dark");
  assert.deepEqual([aurora.line, aurora.bg, aurora.ink], [hslToHex(hexToHsl("#7400b8")[0], 0.30, 0.245),
    hslToHex(hexToHsl("#7400b8")[0], 0.55, 0.09), hslToHex(hexToHsl("#7400b8")[0], 0.60, 0.075)]);
  assert.equal(aurora.ring.length, 10);
  assert.equal(readableOnWhite("#2d00f7"), "#2d00f7", "an already dark colour stays");
  const white = accentColours("cyan", "white");
  const hue = hexToHsl(white.accent)[0];
  assert.deepEqual([white.line, white.bg, white.ink], [hslToHex(hue, 0.40, 0.80), hslToHex(hue, 0.45, 0.94), hslToHex(hue, 0.40, 0.97)]);
});

test("page-wide keys: Escape closes, M maps, Ctrl or Cmd with Z and Y undo and redo; never in a text field", () => {
  const cases = [
    [{ key: "Escape" }, {}, "close"],
    [{ key: "m" }, {}, "map"],
    [{ key: "M" }, {}, "map"],
    [{ key: "Escape" }, { inTextField: true }, null],
    [{ key: "m" }, { inTextField: true }, null],
    [{ key: "m", ctrlKey: true }, {}, null],
    [{ key: "M", metaKey: true }, {}, null],
    [{ key: "m", altKey: true }, {}, null],
    [{ key: "n" }, {}, null],
    [{ key: "m" }, { panelOpen: true }, null],
    [{ key: "Escape" }, { panelOpen: true }, "close"],
    [{ key: "z", ctrlKey: true }, {}, "undo"],
    [{ key: "z", metaKey: true }, { panelOpen: true }, "undo"],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, {}, "redo"],
    [{ key: "y", ctrlKey: true }, {}, "redo"],
    [{ key: "Y", metaKey: true, shiftKey: true }, {}, null],
    [{ key: "z", ctrlKey: true, altKey: true }, {}, null],
    [{ key: "z", ctrlKey: true }, { inTextField: true }, null],
    [{ key: "z" }, {}, null],
  ];
  for (const [event, where, expected] of cases)
    assert.equal(keyAction(event, where), expected, `${JSON.stringify(event)} ${JSON.stringify(where)}`);
});

test("the tour's popover takes the first side that fits and stays inside the area", () => {
  const area = { W: 640, H: 600, pw: 248, ph: 120 };
  const box = (left, top, right, bottom) => ({ left, top, right, bottom });
  const cases = [
    { name: "room on the preferred side", h: box(100, 200, 200, 260), preferred: "right", side: "right", x: 212, y: 170 },
    { name: "near the right edge: left instead", h: box(450, 200, 630, 260), preferred: "right", side: "left", x: 190, y: 170 },
    { name: "no room right or left: below", h: box(20, 100, 620, 200), preferred: "right", side: "bottom", x: 196, y: 212 },
    { name: "nothing fits: below, pushed inside", h: box(0, 0, 640, 600), preferred: "top", side: "bottom", x: 196, y: 472 },
    { name: "above, centred and limited to the margin", h: box(0, 400, 100, 500), preferred: "top", side: "top", x: 8, y: 268 },
  ];
  for (const { name, h, preferred, side, x, y } of cases)
    assert.deepEqual(popoverPlacement(h, preferred, area), { side, x, y }, name);
});

test("the tour's mascot perches by the spotlight, inside the area, facing it", () => {
  const area = { W: 640, H: 600 };
  const h = { left: 100, top: 200, right: 300, bottom: 260 };
  assert.deepEqual(mascotPerch(h, "right", area), { x: 78.4, y: 168.8, facesLeft: false });
  assert.deepEqual(mascotPerch(h, "left", area), { x: 273.6, y: 168.8, facesLeft: true });
  assert.deepEqual(mascotPerch(h, "top", area), { x: 266.4, y: 243.2, facesLeft: true });
  assert.deepEqual(mascotPerch({ left: 0, top: 0, right: 20, bottom: 20 }, "right", area), { x: 4, y: 4, facesLeft: true });
  assert.deepEqual(mascotPerch({ left: 600, top: 560, right: 640, bottom: 600 }, "bottom", area), { x: 588, y: 528.8, facesLeft: false });
});

test("the tour's mascot bobs 3 px in 2 s throughout, and each move keeps its timeline", () => {
  const cases = [
    // move, ms into the tour, ms into the move, expected
    [null, 0, 0, { bob: 0, transform: "" }],
    [null, 1000, 0, { bob: -3, transform: "" }],
    [null, 2000, 0, { bob: 0, transform: "" }],
    ["party", 0, 0, { bob: 0, transform: "translateY(0.0px) rotate(-5.0deg)" }],
    ["party", 0, 210, { bob: 0, transform: "translateY(-4.0px) rotate(5.0deg)" }],
    ["party", 0, 10 * 420 + 210, { bob: 0, transform: "translateY(-4.0px) rotate(5.0deg)" }], // a loop without end
    ["wave", 0, 250, { bob: 0, transform: "rotate(13.0deg)" }],
    ["wave", 0, 1250, { bob: 0, transform: "rotate(13.0deg)" }],
    ["wave", 0, 1500, { bob: 0, transform: "" }], // three swings, then rest
    ["pop", 0, 0, { bob: 0, transform: "scale(0.20)" }],
    ["pop", 0, 196, { bob: 0, transform: "scale(1.15)" }],
    ["pop", 0, 280, { bob: 0, transform: "" }],
  ];
  for (const [move, ms, moveMs, expected] of cases) assert.deepEqual(mascotMotion(move, ms, moveMs), expected, `${move} ${ms} ${moveMs}`);
  assert.deepEqual([["party", 1e6], ["wave", 1499], ["wave", 1500], ["pop", 300], [null, 0]].map(([move, ms]) => moveRunning(move, ms)),
    [true, true, false, false, false]);
});

test("the tour's buttons read LATER and START first, DONE last", () => {
  assert.deepEqual([0, 1, 14].map((index) => navigation(index, 15)), [
    { back: "tour.later", next: "tour.start" },
    { back: "tour.back", next: "tour.next" },
    { back: "tour.back", next: "tour.done" },
  ]);
});

test("lists open where they fit inside the plug-in: below, else above, else scrolling on the roomier side", () => {
  const area = { width: 640, height: 685 };
  const anchor = (left, top, height = 20, width = 60) => ({ left, top, right: left + width, bottom: top + height });
  const cases = [
    ["room below", anchor(100, 100), { width: 120, height: 180 }, { left: 100, top: 120, maxHeight: null, above: false }],
    ["at the bottom edge: above", anchor(300, 600), { width: 120, height: 180 }, { left: 300, top: 420, maxHeight: null, above: true }],
    ["too tall for either side: the roomier one, scrolling", anchor(10, 400), { width: 100, height: 600 }, { left: 10, top: 4, maxHeight: 396, above: true }],
    ["too tall below only by a little: above", anchor(10, 500, 20), { width: 100, height: 170 }, { left: 10, top: 330, maxHeight: null, above: true }],
    ["at the right edge: shifted left", anchor(600, 100), { width: 200, height: 100 }, { left: 436, top: 120, maxHeight: null, above: false }],
    ["wider than the plug-in: from its left margin", anchor(300, 100), { width: 700, height: 100 }, { left: 4, top: 120, maxHeight: null, above: false }],
  ];
  for (const [what, at, size, expected] of cases) {
    const placed = listPlacement({ anchor: at, size, area });
    assert.deepEqual(placed, expected, what);
    const height = placed.maxHeight ?? size.height;
    assert.ok(placed.top >= 0 && placed.top + height <= area.height, `${what}: inside vertically`);
  }
});
