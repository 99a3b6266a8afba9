// UICFG: the settings file's object as the plug-in gave it, kept whole so that keys the page does
// not know (the editor's own size) survive; every change is stored and written at once.
import { callNative } from "./bridge.js";
import { readSettings } from "./uicfg.js";

export const UICFG = {};

export async function loadSettings() {
  let stored;
  try {
    stored = await callNative("getUiSettings");
  } catch {
    stored = undefined;
  }
  if (stored !== null && typeof stored === "object" && !Array.isArray(stored)) Object.assign(UICFG, stored);
  return readSettings(UICFG);
}

export function saveSetting(key, value) {
  UICFG[key] = value;
  return callNative("setUiSetting", key, value);
}

