/// The journal tab's reminder to write or renew the self-portrait.

import { selfPortraitPath } from "./paths";
import { readProfileAt, storeProfileAt, type Store } from "./store";
import * as T from "./texts";

export const ReminderMinEntries = 3;
export const StaleAfterDays = 7;
const DayMs = 24 * 60 * 60 * 1000;

export interface ReminderDeps {
  readTextFile(path: string): Promise<string>;
  store: Store;
  now(): Date;
}

/// The reminder text, or null. An existing portrait without a stored time
/// is taken as written now.
export async function profileReminder(workspace: string, entries: readonly unknown[], deps: ReminderDeps): Promise<string | null> {
  if (entries.length < ReminderMinEntries) return null;
  const now = deps.now().getTime();
  const at = readProfileAt(deps.store);
  if (at === null) {
    try {
      await deps.readTextFile(selfPortraitPath(workspace));
    } catch {
      return T.NoPortraitYet;
    }
    storeProfileAt(deps.store, now);
    return null;
  }
  const days = Math.floor((now - at) / DayMs);
  return days >= StaleAfterDays ? T.portraitStale(days) : null;
}
