/// The completion list's pure parts: the query typed after "[[" and the
/// candidates offered for it.

/// Most candidates the list shows.
export const MAX_CANDIDATES = 8;

// "[[" and then any run of characters other than brackets up to the caret.
// U+FFFC stands for an inline node (an image, a link, a line break) in the
// block's text and ends the run.
const OPEN_QUERY = /\[\[([^[\]\uFFFC]*)$/;

/// The query when the text before the caret ends with "[[" and a run of
/// characters other than brackets (possibly empty); null otherwise.
export function completionQuery(textBeforeCaret: string): string | null {
  const match = OPEN_QUERY.exec(textBeforeCaret);
  return match ? match[1] : null;
}

/// The link names whose lower-cased form contains the lower-cased query,
/// in the order given, at most eight.
export function completionCandidates(names: readonly string[], query: string, limit = MAX_CANDIDATES): string[] {
  const needle = query.toLowerCase();
  const out: string[] = [];
  for (const name of names) {
    if (out.length >= limit) break;
    if (name.toLowerCase().includes(needle)) out.push(name);
  }
  return out;
}

/// Index of the next active candidate for an arrow key, wrapping around.
export function moveActive(active: number, count: number, step: 1 | -1): number {
  if (count <= 0) return 0;
  return (((active + step) % count) + count) % count;
}
