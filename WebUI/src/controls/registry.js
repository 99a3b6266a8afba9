// The page-wide table of controls by parameter ID: the state each is bound to, its render functions
// and its range-ring setters, so that the visualiser and the modulation routing find them.
const entries = new Map();

function entry(parameterId) {
  if (!entries.has(parameterId)) entries.set(parameterId, { state: null, renders: [], rings: [] });
  return entries.get(parameterId);
}

export function registerControl(parameterId, state, render, setRing = null) {
  const record = entry(parameterId);
  record.state = state;
  if (render) record.renders.push(render);
  if (setRing) record.rings.push(setRing);
}

export const controlEntry = (parameterId) => entries.get(parameterId) ?? null;
