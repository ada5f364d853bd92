/// Where a transaction changed its document, for plug-ins that look only
/// at what changed rather than at the whole document on every key.

import type { Transaction } from "@milkdown/kit/prose/state";

/// A range of document positions, `[from, to]`.
export type Range = [number, number];

/// Where `tr` changed its document, in the coordinates of its result, with
/// `earlier` (ranges in the coordinates of its start) carried along.
export function changedRanges(tr: Transaction, earlier: readonly Range[]): Range[] {
  let ranges = [...earlier];
  tr.steps.forEach((step, i) => {
    const map = tr.mapping.maps[i];
    ranges = ranges.map(([from, to]) => [map.map(from, -1), map.map(to, 1)]);
    let touched = false;
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      touched = true;
      ranges.push([newStart, newEnd]);
    });
    // Steps that keep every position (attributes, marks) still changed
    // the node or text they name.
    if (!touched) {
      const named = step as unknown as { pos?: number; from?: number; to?: number };
      const doc = tr.docs[i + 1] ?? tr.doc;
      if (typeof named.pos === "number") ranges.push([named.pos, Math.min(named.pos + 1, doc.content.size)]);
      else if (typeof named.from === "number" && typeof named.to === "number") ranges.push([named.from, named.to]);
    }
  });
  return ranges;
}
