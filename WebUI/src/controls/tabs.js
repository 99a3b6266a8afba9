// The bottom plate's tab rail: FX, MOD1 and MOD2, FX at start.
export function startTabs() {
  const buttons = [...document.querySelectorAll(".sec-tab[data-tab]")];
  const show = (tab) => {
    for (const button of buttons) {
      const on = button.dataset.tab === tab;
      button.classList.toggle("on", on);
      document.getElementById(button.dataset.panel).hidden = !on;
    }
  };
  for (const button of buttons) button.addEventListener("click", () => show(button.dataset.tab));
  show("fx");
}
