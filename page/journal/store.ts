/// The journal's page-local store keys. Unreadable values read as empty.

export type Store = Pick<Storage, "getItem" | "setItem">;

export const ShownKey = "quillbox.journalShown";
export const IgnitedKey = "quillbox.journalIgnited";
export const AIQuestionsKey = "quillbox.journalAIQuestions";
export const ProfileAtKey = "quillbox.journalProfileAt";

function readObject(store: Store, key: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(store.getItem(key) ?? "");
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function write(store: Store, key: string, value: string): void {
  try {
    store.setItem(key, value);
  } catch {
    // a full or refused store keeps its old value
  }
}

/// Question id to the time (ms) it was last shown.
export function readShown(store: Store): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [id, at] of Object.entries(readObject(store, ShownKey))) if (typeof at === "number" && Number.isFinite(at)) out[id] = at;
  return out;
}

export function markShown(store: Store, ids: readonly string[], at: number): void {
  const shown = readObject(store, ShownKey);
  for (const id of ids) shown[id] = at;
  write(store, ShownKey, JSON.stringify(shown));
}

export function isIgnited(store: Store, date: string): boolean {
  return readObject(store, IgnitedKey)[date] === true;
}

export function markIgnited(store: Store, date: string): void {
  const ignited = readObject(store, IgnitedKey);
  if (ignited[date] === true) return;
  ignited[date] = true;
  write(store, IgnitedKey, JSON.stringify(ignited));
}

export function aiQuestionsOn(store: Store): boolean {
  return store.getItem(AIQuestionsKey) === "true";
}

export function storeAIQuestions(store: Store, on: boolean): void {
  write(store, AIQuestionsKey, on ? "true" : "false");
}

/// The time of the last portrait, or null when none is stored.
export function readProfileAt(store: Store): number | null {
  const value = Number(store.getItem(ProfileAtKey) ?? "");
  return Number.isFinite(value) && value > 0 ? value : null;
}

export function storeProfileAt(store: Store, at: number): void {
  write(store, ProfileAtKey, String(at));
}
