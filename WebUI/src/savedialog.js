// The save and rename dialog. Its error line says why a save or rename failed, in the page's
// language; the dialog stays open on an error. The confirm button is disabled while its call is pending.
// The error line is an alert region in the markup: a reader hears it from there alone (written as
// announce.js writes, so a repeated reason is heard again), and nothing else announces it.
import { sayIn } from "./announce.js";
import { callNative } from "./bridge.js";
import { closeOnBackdropClick, element, releaseFocus } from "./dom.js";
import { categoryVocabulary, failureMessage, splitTags, tagVocabulary } from "./presetlogic.js";
import { closeBrowser } from "./presetbrowser.js";
import { presetState } from "./presetstate.js";
import { text } from "./texts.js";

const byId = (id) => document.getElementById(id);
const dialog = () => byId("saveDialog");
const fields = () => ({
  name: byId("dialog-name"), category: byId("dialog-category"), tags: byId("dialog-tags"), description: byId("dialog-description"),
});

// null while saving; the preset being renamed otherwise.
let renameTarget = null;
// Gives the keyboard back where the dialog was opened from, when that place is still open.
let returnFocus = null;

function showError(message) {
  byId("dialog-name").setAttribute("aria-invalid", String(message !== ""));
  sayIn(byId("dialog-error"), message);
}

function closeDialog() {
  releaseFocus(dialog());
  dialog().hidden = true;
  for (const field of Object.values(fields())) field.disabled = false;
  const back = returnFocus;
  returnFocus = null;
  back?.();
}

function open(mode, preset, onClose = null) {
  const { name, category, tags, description } = fields();
  renameTarget = mode === "rename" ? preset : null;
  returnFocus = onClose;
  byId("dialog-title").textContent = text(mode === "rename" ? "dialog.renameTitle" : "dialog.saveTitle");
  byId("dialog-confirm").textContent = text(mode === "rename" ? "dialog.rename" : "dialog.save");
  name.value = preset?.name ?? "";
  category.value = preset?.category ?? "";
  tags.value = preset?.tags.join(", ") ?? "";
  description.value = preset?.description ?? "";
  for (const field of [category, tags, description]) field.disabled = mode === "rename";
  byId("tag-suggestions").hidden = mode === "rename";
  showError("");
  dialog().hidden = false;
  name.focus();
  name.select();
}

// Save As starts from the current preset when it is the user's own, otherwise from nothing.
export function openSaveDialog() {
  const { current, presets } = presetState();
  const preset = presets.find((candidate) => candidate.uuid === current.uuid && candidate.source === "user");
  open("save", preset);
}

/** Opens the rename dialog for `preset`; `onClose` puts the keyboard back when it closes. */
export function openRenameDialog(preset, onClose) {
  open("rename", preset, onClose);
}

// Errors come back as values; a call that fails outright counts as a failure without a reason. The
// disabled button also stops Enter: a form whose default button is disabled does not submit.
async function confirm() {
  const { name, category, tags, description } = fields();
  const trimmedName = name.value.trim();
  if (trimmedName === "") {
    showError(text("dialog.nameMissing"));
    return;
  }
  const operation = renameTarget ? "rename" : "save";
  const fail = (error) => {
    const message = failureMessage({ operation, name: trimmedName, error });
    showError(message.key ? text(message.key) : message.raw);
  };
  byId("dialog-confirm").disabled = true;
  try {
    if (renameTarget) {
      const renamed = await callNative("renamePreset", renameTarget.uuid, trimmedName).catch(() => false);
      if (renamed === true) closeDialog();
      else fail();
    } else {
      const answer = await callNative("savePreset", trimmedName, category.value.trim(), tags.value.trim(),
        description.value.trim()).catch(() => null);
      if (answer?.ok === true) {
        closeDialog();
        closeBrowser();
      } else {
        fail(typeof answer?.error === "string" ? answer.error : "");
      }
    }
  } finally {
    byId("dialog-confirm").disabled = false;
  }
}

function addTag(tag) {
  const { tags } = fields();
  const present = splitTags(tags.value);
  if (!present.includes(tag)) tags.value = [...present, tag].join(", ");
}

export function startSaveDialog() {
  dialog().setAttribute("role", "dialog");
  dialog().setAttribute("aria-modal", "true");
  dialog().setAttribute("aria-labelledby", "dialog-title");
  byId("dialog-name").setAttribute("aria-describedby", "dialog-error");
  byId("category-suggestions").replaceChildren(...categoryVocabulary.map((category) => Object.assign(element("option"), { value: category })));
  byId("tag-suggestions").replaceChildren(...tagVocabulary.map((tag) => element("button", { text: tag, onClick: () => addTag(tag) })));
  byId("save-form").addEventListener("submit", (event) => {
    event.preventDefault();
    confirm();
  });
  byId("dialog-cancel").addEventListener("click", closeDialog);
  closeOnBackdropClick(dialog(), closeDialog);
  byId("dialog-name").addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    closeDialog();
  });
}
