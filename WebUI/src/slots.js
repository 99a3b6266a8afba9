// The four routing slots under each LFO and under the envelope follower: a target chooser and a
// dragged amount per slot, and a "+N" chip for active targets no slot shows, which opens a flower
// of them. Which target a slot shows is the page's own memory, derived from the depths at start.
// By keyboard a slot is its target button, which opens the chooser into which the focus goes, and
// its amount, a slider that arrows and the wheel move; the chip opens its flower on the first petal.
import { element as make } from "./dom.js";
import { dragSpan } from "./dragmath.js";
import { bindListKeys, listClosed, listOpened } from "./controls/choice.js";
import { steppingTarget } from "./controls/common.js";
import { resetGesture, valueDrag } from "./controls/drag.js";
import { areaOf, nameControl, spokenName } from "./controls/naming.js";
import { describeSlider } from "./controls/states.js";
import { bindStepping } from "./controls/stepping.js";
import { openFlower } from "./flower.js";
import { amountText, chooserColumns, isActiveDepth, slotSources, sourceTargets, targetLabelKey } from "./modulation.js";
import { onModulationFrame } from "./modulationframe.js";
import { placeList } from "./popover.js";
import { relaySlider } from "./modulationreader.js";
import { activeTargets, hiddenActiveCount, initialSlots, refillSlots, slotCount, spokenTargetKey } from "./routinglogic.js";
import { text, textWith } from "./texts.js";

const neutral = 0.5;
const spokenTarget = (suffix) => (suffix === null ? text("mod.slotEmpty") : text(spokenTargetKey(suffix)));

function buildSource(host, sourceKey) {
  const source = slotSources[sourceKey];
  const targets = sourceTargets(sourceKey);
  const depth = (suffix) => relaySlider(source.prefix + suffix);
  const depthOf = (suffix) => depth(suffix).plain();
  // Until every depth has its range from the plug-in, its value is not known yet.
  const depthsKnown = () => targets.every((suffix) => depth(suffix).range().start === -1);
  let slots = null;
  const chosen = new Set();

  const rows = Array.from({ length: slotCount }, (_, index) => buildSlot(index));
  const chip = make("button", { className: "slot-chip" });
  chip.hidden = true;
  let hiddenCount = 0;
  const renameChip = nameControl(chip, () => textWith(hiddenCount === 1 ? "mod.moreTargetsOne" : "mod.moreTargets", { n: hiddenCount }));
  chip.addEventListener("click", () => {
    const petals = activeTargets(targets, depthOf).map((suffix) => ({
      label: text(targetLabelKey(suffix)), spoken: spokenName(spokenTarget(suffix), areaOf(host)), param: source.prefix + suffix, enable: source.enable,
    }));
    openFlower(chip, text(`mod.hub.${sourceKey}`), petals, { spokenHub: areaOf(host), fromKeyboard: chip.matches(":focus-visible") });
  });
  host.append(...rows.map((row) => row.element), chip);

  function buildSlot(index) {
    // Empty until the plug-in has told every depth, but already a row's height: the plate keeps its size.
    const button = make("button", { className: "slot-target", text: text("mod.emptySlot") });
    const amount = make("span", { className: "slot-amount" });
    const chooser = make("div", { className: "slot-chooser" });
    chooser.hidden = true;
    chooser.id = `chooser-${sourceKey}-${index}`;
    chooser.setAttribute("role", "group");
    button.setAttribute("aria-controls", chooser.id);
    button.setAttribute("aria-expanded", "false");
    const element = make("div", { className: "slot" }, [button, amount, chooser]);
    element.dataset.tip = "tslot";
    const shown = () => slots?.[index] ?? null;
    const renameButton = nameControl(button, () => textWith("mod.slot", { n: index + 1, target: spokenTarget(shown()) }));
    const renameAmount = nameControl(amount, () => spokenName(text("mod.amount"), spokenTarget(shown())));
    nameControl(chooser, () => spokenName(text("mod.targets"), textWith("mod.slot", { n: index + 1, target: spokenTarget(shown()) })));

    const close = () => {
      chooser.hidden = true;
      button.setAttribute("aria-expanded", "false");
      listClosed(close);
    };
    close.owner = element;
    const entries = () => [...chooser.querySelectorAll(".chooser-item, .chooser-clear")];

    // Choosing or clearing sets the target it replaces to zero, as one gesture.
    function choose(suffix) {
      const previous = shown();
      const fromList = chooser.contains(document.activeElement);
      close();
      if (fromList) button.focus();
      if (previous === suffix) return;
      slots[index] = suffix;
      if (suffix === null) chosen.delete(index);
      else chosen.add(index);
      if (previous !== null) resetGesture(depth(previous), neutral);
      refresh();
    }

    // The chooser is built again whenever the depths move while it is open: the keyboard stays on the
    // same entry.
    function fillChooser() {
      const focused = chooser.contains(document.activeElement) ? entries().indexOf(document.activeElement) : -1;
      const column = (groups) => make("div", { className: "chooser-column" }, groups.flatMap(({ head, targets: group }) => [
        make("div", { className: "label chooser-head", text: text(head) }),
        ...group.filter((suffix) => targets.includes(suffix)).map((suffix) => {
          const current = suffix === shown();
          const locked = !current && slots.includes(suffix);
          const item = make("button", { className: "chooser-item", text: text(targetLabelKey(suffix)), onClick: () => choose(suffix) }, current
            ? [make("span", { className: "chooser-amount", text: amountText(depthOf(suffix)) })] : []);
          item.setAttribute("aria-label", spokenTarget(suffix));
          if (current) item.setAttribute("aria-current", "true");
          item.dataset.target = suffix;
          item.classList.toggle("on", current);
          item.disabled = locked;
          return item;
        }),
      ]));
      const clear = make("button", { className: "chooser-clear", text: text("mod.clearSlot"), onClick: () => choose(null) });
      chooser.replaceChildren(make("div", { className: "chooser-columns" }, chooserColumns.map(column)), clear);
      if (focused >= 0) entries()[focused]?.focus();
    }

    button.addEventListener("click", () => {
      if (!slots) return;
      if (!chooser.hidden) {
        close();
        return;
      }
      fillChooser();
      listOpened(close);
      chooser.hidden = false;
      button.setAttribute("aria-expanded", "true");
      placeList(chooser, button);
      // Opened from the keyboard, the focus goes to the target shown, so the arrows walk the chooser.
      if (button.matches(":focus-visible")) (chooser.querySelector(".chooser-item.on") ?? entries().find((entry) => !entry.disabled))?.focus();
    });
    bindListKeys(chooser, { items: entries, close, opener: button });
    amount.addEventListener("pointerdown", (event) => {
      const suffix = shown();
      if (suffix === null) return;
      const parameter = depth(suffix);
      valueDrag(event, amount, {
        start: parameter.normalised, span: (shift) => dragSpan({ shift }), write: parameter.set, begin: parameter.begin, end: parameter.end,
      });
    });
    amount.addEventListener("dblclick", () => {
      if (shown() !== null) resetGesture(depth(shown()), neutral);
    });
    bindStepping(amount, () => steppingTarget(depth(shown()), () => neutral), { enabled: () => shown() !== null });

    return {
      element,
      render() {
        const suffix = shown();
        const plain = suffix === null ? 0 : depthOf(suffix);
        element.dataset.target = suffix ?? "";
        button.textContent = suffix === null ? text("mod.emptySlot") : text(targetLabelKey(suffix));
        amount.textContent = suffix === null ? "" : amountText(plain);
        amount.classList.toggle("active", suffix !== null && isActiveDepth(plain));
        amount.classList.toggle("negative", suffix !== null && plain < 0);
        // An empty slot has no amount to move: out of the Tab order and unheard.
        if (suffix !== null) describeSlider(amount, depth(suffix), amount.textContent);
        amount.tabIndex = suffix === null ? -1 : 0;
        if (suffix === null) amount.setAttribute("aria-hidden", "true");
        else amount.removeAttribute("aria-hidden");
        renameButton();
        renameAmount();
        if (!chooser.hidden) fillChooser();
      },
    };
  }

  function refresh() {
    if (!slots) {
      if (!depthsKnown()) return;
      slots = initialSlots(targets, depthOf);
    } else slots = refillSlots(slots, targets, depthOf, chosen);
    for (const row of rows) row.render();
    hiddenCount = hiddenActiveCount(slots, targets, depthOf);
    chip.hidden = hiddenCount === 0;
    chip.textContent = `+${hiddenCount}`;
    renameChip();
  }

  onModulationFrame(refresh);
}

export function startSlots(root = document) {
  for (const host of root.querySelectorAll("[data-slots]")) buildSource(host, host.dataset.slots);
}
