// The bottom plate's tab rail: FX, MOD1 and MOD2, FX at start. The panels share one cell, so the
// plate is as high as the tallest of them whichever is shown, and a tab never resizes the page.
export function startTabs() {
  const buttons = [...document.querySelectorAll(".sec-tab[data-tab]")];
  const show = (tab) => {
    for (const button of buttons) {
      const on = button.dataset.tab === tab;
      button.classList.toggle("on", on);
      const panel = document.getElementById(button.dataset.panel);
      panel.classList.toggle("tab-hidden", !on);
      panel.inert = !on;
    }
  };
  for (const button of buttons) button.addEventListener("click", () => show(button.dataset.tab));
  show("fx");
}
