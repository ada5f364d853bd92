/// The copilot's page-local store keys: the on/off switch, the muted kinds,
/// the hand-set debounce and cooldown, and the daily classification budget.
/// Unreadable values fall back to their defaults silently.

import { localDate } from "../../common/dates";

export type CopilotKind = "answer" | "materials";
export const KINDS: readonly CopilotKind[] = ["answer", "materials"];

export const ENABLED_KEY = "quillbox.copilotEnabled";
export const MUTED_KEY = "quillbox.copilotMuted";
export const DEBOUNCE_KEY = "quillbox.copilotDebounceMs";
export const COOLDOWN_KEY = "quillbox.copilotCooldownMs";
export const BUDGET_KEY = "quillbox.copilotBudget";

export const DEFAULT_DEBOUNCE_MS = 3000;
export const DEFAULT_COOLDOWN_MS = 60000;
/// Model-based classifications per local calendar day.
export const DAILY_BUDGET = 20;

export interface CopilotStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function read(store: Pick<CopilotStore, "getItem">, key: string): string | null {
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

function write(store: CopilotStore, key: string, value: string | null): void {
  try {
    if (value === null) store.removeItem(key);
    else store.setItem(key, value);
  } catch {
    // a store that refuses the write keeps its old value
  }
}

/// On unless the key holds exactly "false".
export const readEnabled = (store: Pick<CopilotStore, "getItem">): boolean => read(store, ENABLED_KEY) !== "false";
export const storeEnabled = (store: CopilotStore, on: boolean): void => write(store, ENABLED_KEY, on ? "true" : "false");

export function readMuted(store: Pick<CopilotStore, "getItem">): CopilotKind[] {
  let value: unknown;
  try {
    value = JSON.parse(read(store, MUTED_KEY) ?? "[]");
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return KINDS.filter((kind) => value.includes(kind));
}

export const storeMuted = (store: CopilotStore, kinds: readonly CopilotKind[]): void => write(store, MUTED_KEY, JSON.stringify(kinds));
export const clearMuted = (store: CopilotStore): void => write(store, MUTED_KEY, null);

function positive(store: Pick<CopilotStore, "getItem">, key: string, fallback: number): number {
  const raw = read(store, key);
  const n = raw === null || raw.trim() === "" ? NaN : Number(raw);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

export const readDebounceMs = (store: Pick<CopilotStore, "getItem">): number => positive(store, DEBOUNCE_KEY, DEFAULT_DEBOUNCE_MS);
export const readCooldownMs = (store: Pick<CopilotStore, "getItem">): number => positive(store, COOLDOWN_KEY, DEFAULT_COOLDOWN_MS);

/// Classifications left on the local day of `now`.
export function budgetLeft(store: Pick<CopilotStore, "getItem">, now: Date): number {
  let value: unknown;
  try {
    value = JSON.parse(read(store, BUDGET_KEY) ?? "null");
  } catch {
    return DAILY_BUDGET;
  }
  if (!value || typeof value !== "object") return DAILY_BUDGET;
  const { date, count } = value as { date?: unknown; count?: unknown };
  if (date !== localDate(now) || typeof count !== "number" || !Number.isFinite(count)) return DAILY_BUDGET;
  return Math.max(0, DAILY_BUDGET - count);
}

/// Takes one classification from today's budget; false when none is left.
export function takeBudgetUnit(store: CopilotStore, now: Date): boolean {
  const left = budgetLeft(store, now);
  if (left <= 0) return false;
  write(store, BUDGET_KEY, JSON.stringify({ date: localDate(now), count: DAILY_BUDGET - left + 1 }));
  return true;
}
