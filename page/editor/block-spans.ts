/// Spans of top-level block indices, for the lazy drawing: which blocks are
/// live, the runs of far blocks between them, and which block lies at a
/// given depth into a run.

/// Index ranges of top-level blocks, `to` exclusive.
export interface Span {
  from: number;
  to: number;
}

/// Sorted, merged spans.
export function mergeSpans(spans: Span[]): Span[] {
  const sorted = spans.filter((s) => s.to > s.from).sort((a, b) => a.from - b.from);
  const out: Span[] = [];
  for (const s of sorted) {
    const last = out.at(-1);
    if (last && s.from <= last.to) last.to = Math.max(last.to, s.to);
    else out.push({ ...s });
  }
  return out;
}

/// The runs of blocks that are not live: the gaps between `live` (sorted and
/// merged) in `count` blocks.
export function runsBetween(live: Span[], count: number): Span[] {
  const runs: Span[] = [];
  let at = 0;
  for (const s of live) {
    if (s.from > at) runs.push({ from: at, to: Math.min(s.from, count) });
    at = Math.max(at, s.to);
  }
  if (at < count) runs.push({ from: at, to: count });
  return runs;
}

/// The block at `offset` pixels from the top of the blocks from `from` on,
/// given where each block starts (`tops`, one more than the blocks), found
/// among the blocks before `to`.
export function blockAtOffset(tops: Float64Array, from: number, to: number, offset: number): number {
  const target = tops[from] + offset;
  let lo = from;
  let hi = to - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (tops[mid] <= target) lo = mid;
    else hi = mid - 1;
  }
  return Math.max(from, lo);
}
