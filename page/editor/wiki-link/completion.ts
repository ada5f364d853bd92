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

/// What the list shows for a query: the candidates, and the matching names
/// left out because, written between "[[" and "]]", they would not read back
/// as a link to themselves (brackets end a link; "*", "`" and the like start
/// other Markdown).
export interface CompletionChoices {
  candidates: string[];
  unlinkable: string[];
}

/// Most left-out names the list's note names.
export const MAX_UNLINKABLE_SHOWN = 3;

export function completionChoices(
  names: readonly string[],
  query: string,
  readsBack: (name: string) => boolean,
  limit = MAX_CANDIDATES,
): CompletionChoices {
  const needle = query.toLowerCase();
  const candidates: string[] = [];
  const unlinkable: string[] = [];
  for (const name of names) {
    if (candidates.length >= limit) break;
    if (!name.toLowerCase().includes(needle)) continue;
    if (readsBack(name)) candidates.push(name);
    else if (unlinkable.length <= MAX_UNLINKABLE_SHOWN) unlinkable.push(name);
  }
  return { candidates, unlinkable };
}

/// The note under the candidates naming what was left out and why.
export function unlinkableNote(names: readonly string[]): string {
  const shown = names.slice(0, MAX_UNLINKABLE_SHOWN).join("」「");
  const more = names.length > MAX_UNLINKABLE_SHOWN ? "等" : "";
  return `「${shown}」${more}名称含有 [ ] * \` 等符号，写成双链后无法识别，未列入补全`;
}
