/// Each feature's values for each document, under the document's key, kept
/// while other documents are open. A change calls `changed`, so the page
/// draws it.

import type { DocSlot } from "./contract";

export class Documents {
  private readonly values = new Map<string, Map<string, unknown>>();

  constructor(private readonly changed: () => void) {}

  get<T>(slot: DocSlot<T>, documentKey: string): T {
    const kept = this.values.get(documentKey);
    return kept && kept.has(slot.name) ? (kept.get(slot.name) as T) : slot.empty;
  }

  update<T>(slot: DocSlot<T>, documentKey: string, change: (value: T) => T): void {
    const old = this.get(slot, documentKey);
    const value = change(old);
    if (value === old) return;
    let kept = this.values.get(documentKey);
    if (!kept) this.values.set(documentKey, (kept = new Map()));
    kept.set(slot.name, value);
    this.changed();
  }
}
