// Easy's MACROS view: a card per macro listing what it moves, with the moved parameter's effective
// value (or the route's amount where there is no value to show), beside the VIREVID stage. Rows
// that do not fit are left out from the last upwards and counted in one line.
import { element as make } from "./dom.js";
import { shownName } from "./controls/macronames.js";
import { amountText, macroIds, macroRowsOf, ringPlain } from "./modulation.js";
import { onModulationFrame, scheduleModulationFrame } from "./modulationframe.js";
import { relayReader } from "./modulationreader.js";
import { text, textWith } from "./texts.js";
import { valueText } from "./valuetext.js";

function rowValue(row) {
  if (!row.parameter) return `${amountText(row.amount)}%`;
  if (row.unit) return valueText({ unit: row.unit, v: ringPlain(row.parameter, row.effective), n: row.effective, range: {} });
  return `${Math.round(100 * row.effective)}%`;
}

function buildCard(macroId, index) {
  const rows = macroRowsOf(macroId, relayReader);
  const head = make("div", { className: "macro-card-head", text: shownName(index) });
  head.dataset.macroName = macroId;
  const lines = rows.map((row) => {
    const fill = make("div", { className: "macro-row-fill" });
    fill.style.width = `${(100 * Math.min(1, Math.max(0, row.bar))).toFixed(1)}%`;
    const line = make("div", { className: "macro-row" }, [
      make("span", { className: "macro-row-label", text: text(`macros.row.${row.suffix}`) }),
      make("div", { className: "macro-row-bar" }, [fill]),
      make("span", { className: "macro-row-value", text: rowValue(row) }),
    ]);
    line.classList.toggle("negative", !row.parameter && row.amount < 0);
    return line;
  });
  const card = make("div", { className: "macro-card" }, [head, ...lines]);
  card.dataset.macro = macroId;
  if (rows.length === 0) {
    card.classList.add("unassigned");
    card.append(make("div", { className: "macro-row-none", text: text("macros.unassigned") }));
  }
  return { card, lines };
}

// Hides rows from the last upwards until the cards fit the view, then counts them in one line.
function fit(view, cards) {
  const more = make("div", { className: "macro-more" });
  more.hidden = true;
  view.append(more);
  const lines = cards.flatMap(({ lines: cardLines }) => cardLines);
  let hidden = 0;
  while (view.scrollHeight > view.clientHeight && hidden < lines.length) {
    lines[lines.length - 1 - hidden].hidden = true;
    hidden += 1;
    more.hidden = false;
    more.textContent = textWith("macros.more", { n: hidden });
  }
  for (const { card, lines: cardLines } of cards)
    if (cardLines.length > 0 && cardLines.every((line) => line.hidden)) card.hidden = true;
}

export function startMacrosView() {
  const stage = document.getElementById("easyStage");
  const view = make("div", { className: "macros-view" });
  view.id = "macrosView";
  view.hidden = true;
  stage.after(view);
  const buttons = { virevid: document.getElementById("viewVirevid"), macros: document.getElementById("viewMacros") };
  const shown = () => !view.hidden && document.body.classList.contains("mode-easy");

  const show = (which) => {
    view.hidden = which !== "macros";
    stage.hidden = which === "macros";
    buttons.virevid.classList.toggle("on", which !== "macros");
    buttons.macros.classList.toggle("on", which === "macros");
    scheduleModulationFrame();
  };
  buttons.virevid.addEventListener("click", () => show("virevid"));
  buttons.macros.addEventListener("click", () => show("macros"));
  document.addEventListener("kavro:mode", scheduleModulationFrame);
  document.addEventListener("kavro:lang", scheduleModulationFrame);

  onModulationFrame(() => {
    if (!shown()) return;
    const cards = macroIds.map(buildCard);
    view.replaceChildren(...cards.map(({ card }) => card));
    fit(view, cards);
  });
  show("virevid");
}
