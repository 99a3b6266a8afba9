// Every list a user can open, opened the way a user does, at the editor's own size: each of its
// entries must be what shows under the entry's centre, inside the window, at both scales, in Easy and
// Pro and in every tab. The plug-in clips at its edges, so a list that opens past one loses entries.
import { test } from "node:test";
import assert from "node:assert/strict";
import { clickAt, inLiveSession, pointOf } from "./harness.mjs";

// The lists of the tab panel on show and of the columns: what opens them and what they hold.
const listKinds = [
  { opener: ".dropdown-button", list: ".dropdown-list", entries: ".dropdown-item" },
  { opener: ".slot-target", list: ".slot-chooser", entries: ".chooser-item, .chooser-clear" },
];

// The openers a user can see: inside the plug-in, not in a hidden mode's part nor a hidden tab.
const visibleOpeners = (page, selector) => page.evaluate((selector) => [...document.querySelectorAll(selector)]
  .filter((element) => element.checkVisibility({ visibilityProperty: true }))
  .map((element) => {
    element.dataset.reachId ??= `reach-${Math.random().toString(36).slice(2)}`;
    return element.dataset.reachId;
  }), selector);

async function checkEveryList(page, where) {
  const checked = [];
  for (const kind of listKinds) {
    for (const id of await visibleOpeners(page, kind.opener)) {
      const opener = `[data-reach-id="${id}"]`;
      await clickAt(page, opener);
      const list = page.locator(`${opener} ~ ${kind.list}, ${opener} + ${kind.list}`).first();
      await list.waitFor({ state: "visible", timeout: 2000 }).catch(() => assert.fail(`${where}: ${kind.opener} opens no list`));
      const entries = list.locator(kind.entries);
      const count = await entries.count();
      assert.ok(count > 0, `${where}: an empty list`);
      for (let i = 0; i < count; ++i) {
        const entry = entries.nth(i);
        await pointOf(page, entry).catch((error) =>
          entry.textContent().then((label) => assert.fail(`${where}: entry ${i + 1} of ${count} ("${label}"): ${error.message}`)));
      }
      checked.push(count);
      await clickAt(page, opener);
      await list.waitFor({ state: "hidden", timeout: 2000 });
    }
  }
  return checked;
}

for (const uiScale of [1, 1.3]) {
  test(`every entry of every list can be pointed at, at scale ${uiScale}`, async () => {
    await inLiveSession({ "ui-settings.json": JSON.stringify({ mode: "easy", uiScale, tourSeen: true }) }, async (session) => {
      const { page } = session;
      // Easy opens no lists of its own: its parts are the visualiser, the macros and the meters.
      assert.deepEqual(await checkEveryList(page, `Easy at ${uiScale}`), []);
      await clickAt(page, "#modeToggle");
      await page.waitForFunction(() => document.body.classList.contains("mode-pro"));
      // The routing slots know their targets (and open their choosers) once the plug-in has sent every depth.
      await session.waitFor(() => page.evaluate(() => document.querySelector(".slot")?.dataset.target !== undefined), { what: "the routing slots" });
      const perTab = {};
      for (const tab of ["fx", "mod1", "mod2"]) {
        await clickAt(page, `.sec-tab[data-tab="${tab}"]`);
        perTab[tab] = await checkEveryList(page, `Pro, ${tab} at ${uiScale}`);
      }
      // The delay's divisions; two waves and eight slots; four slots.
      assert.deepEqual(perTab.fx.length, 1);
      assert.deepEqual(perTab.mod1.length, 10);
      assert.deepEqual(perTab.mod2.length, 4);
    });
  });
}

// Every petal of every flower the map opens: inside the window, topmost where it is drawn, and no
// petal or label over another's, wherever its target sits (the corners above all).
const overlapsOf = (page) => page.evaluate(() => {
  const boxes = [...document.querySelectorAll("#flower .petal")].map((petal) => [
    petal.querySelector(".petal-body").getBoundingClientRect(), petal.querySelector(".petal-label").getBoundingClientRect()]);
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const found = [];
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j)
      if (boxes[i].some((a) => boxes[j].some((b) => meet(a, b)))) found.push([i, j]);
  return found;
});

for (const uiScale of [1, 1.3]) {
  test(`every petal of every flower can be pointed at and none overlaps another, at scale ${uiScale}`, async () => {
    await inLiveSession({ "ui-settings.json": JSON.stringify({ mode: "pro", uiScale, tourSeen: true }) }, async (session) => {
      const { page } = session;
      await clickAt(page, "#mapBtn");
      let flowers = 0;
      for (const tab of ["fx", "mod1", "mod2"]) {
        await clickAt(page, `.sec-tab[data-tab="${tab}"]`);
        for (const id of await visibleOpeners(page, ".map-target")) {
          const target = `[data-reach-id="${id}"]`;
          const name = await page.getAttribute(target, "data-param");
          await clickAt(page, target);
          await page.waitForFunction(() => document.querySelectorAll("#flower .petal").length > 0);
          // The flower springs open: measured once it stands still.
          await page.waitForFunction(() => document.querySelector("#flower .flower").getAnimations().length === 0);
          // A locked petal takes no presses (another macro already routes here); it is still drawn.
          const petals = page.locator("#flower .petal:not(.locked)");
          for (let i = 0; i < await petals.count(); ++i)
            await pointOf(page, petals.nth(i).locator(".petal-value")).catch((error) => assert.fail(`${name}, petal ${i + 1}: ${error.message}`));
          assert.deepEqual(await overlapsOf(page), [], `${name}: petals that overlap`);
          await page.keyboard.press("Escape");
          await page.waitForFunction(() => document.getElementById("flower").hidden);
          flowers += 1;
        }
      }
      assert.ok(flowers >= 20, `${flowers} flowers opened`);
    });
  });
}
