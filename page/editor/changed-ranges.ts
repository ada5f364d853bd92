/// Where a transaction changed its document, for plug-ins that look only
/// at what changed rather than at the whole document on every key.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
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

/// The changes made to a document since a given one, noted transaction by
/// transaction.
export class NotedChanges {
  /// The ranges changed from `from` on, in `to`, the document they lead to.
  private noted: { from: ProseNode; to: ProseNode; ranges: Range[] } | null = null;

  /// Notes `tr`, counted from `base` when it starts there, or carried on
  /// from what was noted before.
  note(tr: Transaction, base: ProseNode | null): void {
    if (!tr.docChanged) return;
    const noted = this.noted;
    if (base && tr.before === base) this.noted = { from: base, to: tr.doc, ranges: changedRanges(tr, []) };
    else if (noted && noted.to === tr.before) this.noted = { from: noted.from, to: tr.doc, ranges: changedRanges(tr, noted.ranges) };
    else this.noted = null;
  }

  /// Where `doc` differs from `old`: from the changes noted when they lead
  /// from one to the other, and by comparing them otherwise.
  since(old: ProseNode, doc: ProseNode): { from: number; to: number } | null {
    const size = doc.content.size;
    const noted = this.noted;
    if (noted && noted.from === old && noted.to === doc && noted.ranges.length) {
      let from = size;
      let to = 0;
      for (const [a, b] of noted.ranges) {
        from = Math.min(from, a);
        to = Math.max(to, b);
      }
      return { from: Math.max(0, Math.min(from, size)), to: Math.max(0, Math.min(to, size)) };
    }
    const start = doc.content.findDiffStart(old.content);
    const end = doc.content.findDiffEnd(old.content);
    if (start === null || start === undefined || !end) return null;
    // (`a` is the end in the document it is asked of, the new one.)
    return { from: Math.min(start, end.a, size), to: Math.min(Math.max(end.a, start), size) };
  }
}
