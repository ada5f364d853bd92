/// The draft history's limits, kept in the page-local store: at most one
/// snapshot per document per interval, and snapshots older than the
/// thinning age cut to one a day.

export const IntervalKey = "quillbox.historyIntervalMinutes";
export const ThinKey = "quillbox.historyThinDays";
export const DefaultIntervalMinutes = 5;
export const DefaultThinDays = 30;

export interface HistoryLimits {
  intervalMinutes: number;
  thinDays: number;
}

type Store = Pick<Storage, "getItem" | "setItem">;

function number(store: Store, key: string, fallback: number, min: number, max: number): number {
  const raw = store.getItem(key);
  const n = raw === null ? NaN : Number(raw);
  return Number.isFinite(n) && n >= min && n <= max ? n : fallback;
}

export function loadLimits(store: Store): HistoryLimits {
  return {
    intervalMinutes: number(store, IntervalKey, DefaultIntervalMinutes, 0, 24 * 60),
    thinDays: number(store, ThinKey, DefaultThinDays, 1, 36500),
  };
}

export function storeLimits(store: Store, limits: HistoryLimits): void {
  store.setItem(IntervalKey, String(limits.intervalMinutes));
  store.setItem(ThinKey, String(limits.thinDays));
}
