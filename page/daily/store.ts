/// The daily counts, kept in the app's own storage (not the workspace):
/// one number per local day, the last 400 days. Typing only adds to a
/// number in memory; the store is written a moment after typing pauses.

import { localDate } from "../common/dates";

export const DailyKey = "quillbox.dailyCounts";
export const GoalKey = "quillbox.dailyGoal";
const KeptDays = 400;
export const WriteDelayMs = 2000;

type Store = Pick<Storage, "getItem" | "setItem">;
export type DailyCounts = Record<string, number>;

export function readCounts(store: Store): DailyCounts {
  try {
    const raw = JSON.parse(store.getItem(DailyKey) ?? "{}");
    const counts: DailyCounts = {};
    if (raw && typeof raw === "object")
      for (const [day, n] of Object.entries(raw))
        if (/^\d{4}-\d{2}-\d{2}$/.test(day) && Number.isSafeInteger(n) && (n as number) > 0) counts[day] = n as number;
    return counts;
  } catch {
    return {};
  }
}

export function readGoal(store: Pick<Storage, "getItem">): number | null {
  const n = Number(store.getItem(GoalKey));
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

export function storeGoal(store: Store, goal: number | null): void {
  store.setItem(GoalKey, goal && goal > 0 ? String(goal) : "");
}

/// The last `days` days up to `now`, oldest first, with their counts.
export function lastDays(counts: DailyCounts, now: Date, days = 30): { day: string; count: number }[] {
  const out: { day: string; count: number }[] = [];
  for (let i = days - 1; i >= 0; i--) {
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - i);
    const day = localDate(d);
    out.push({ day, count: counts[day] ?? 0 });
  }
  return out;
}

/// The running tally: adds, tells its listeners, writes later.
export class DailyTally {
  private counts: DailyCounts;
  private listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private version = 0;
  private unwritten = false;

  constructor(
    private readonly store: Store,
    private readonly now: () => Date = () => new Date(),
  ) {
    this.counts = readCounts(store);
  }

  add(n: number): void {
    if (n <= 0) return;
    const day = localDate(this.now());
    this.counts = { ...this.counts, [day]: (this.counts[day] ?? 0) + n };
    this.version++;
    this.unwritten = true;
    for (const l of this.listeners) l();
    if (this.timer === null) this.timer = setTimeout(() => this.flush(), WriteDelayMs);
  }

  /// Tells the listeners to look again (the goal changed).
  touch(): void {
    this.version++;
    for (const l of this.listeners) l();
  }

  /// Writes now (also when the page goes away), if anything was counted
  /// since the last write. Another window of the app (or an earlier page)
  /// may have counted too: each day keeps the larger number.
  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (!this.unwritten) return;
    this.unwritten = false;
    const merged: DailyCounts = { ...readCounts(this.store) };
    for (const [d, n] of Object.entries(this.counts)) if (!(merged[d] >= n)) merged[d] = n;
    const kept: DailyCounts = {};
    for (const d of Object.keys(merged).sort().slice(-KeptDays)) kept[d] = merged[d];
    this.counts = kept;
    this.store.setItem(DailyKey, JSON.stringify(kept));
  }

  today(): number {
    return this.counts[localDate(this.now())] ?? 0;
  }

  all(): DailyCounts {
    return this.counts;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): number => this.version;
}

let shared: DailyTally | null = null;

/// The page's one tally, over the page-local store.
export function dailyTally(): DailyTally {
  if (!shared) {
    shared = new DailyTally(window.localStorage);
    window.addEventListener("pagehide", () => shared?.flush());
  }
  return shared;
}
