// The bottom plate's tab rail: FX, MOD1 and MOD2, FX at start. The panels share one cell, so the
// plate is as high as the tallest of them whichever is shown, and a tab never resizes the page. To
// assistive technology it is a tab list: one stop in the Tab order (the shown tab), arrows move
// along the rail and show the tab they reach.
export function startTabs() {
  const buttons = [...document.querySelectorAll(".sec-tab[data-tab]")];
  const rail = buttons[0]?.parentElement;
  rail?.setAttribute("role", "tablist");
  const show = (tab) => {
    for (const button of buttons) {
      const on = button.dataset.tab === tab;
      button.classList.toggle("on", on);
      button.setAttribute("aria-selected", String(on));
      button.tabIndex = on ? 0 : -1;
      const panel = document.getElementById(button.dataset.panel);
      panel.classList.toggle("tab-hidden", !on);
      panel.inert = !on;
    }
  };
  for (const button of buttons) {
    button.setAttribute("role", "tab");
    button.setAttribute("aria-controls", button.dataset.panel);
    const panel = document.getElementById(button.dataset.panel);
    panel.setAttribute("role", "tabpanel");
    panel.setAttribute("aria-labelledby", button.id || (button.id = `tab-${button.dataset.tab}`));
    button.addEventListener("click", () => show(button.dataset.tab));
  }
  rail?.addEventListener("keydown", (event) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    const at = buttons.indexOf(document.activeElement);
    if (!step || at < 0) return;
    event.preventDefault();
    const next = buttons[(at + step + buttons.length) % buttons.length];
    show(next.dataset.tab);
    next.focus();
  });
  show("fx");
}
