/// What one editor change adds to the day's count: for each replaced range,
/// how many more countable characters its paragraph holds than before (the
/// same rule as 字数), never less than nothing, so deleting takes nothing away and
/// rewriting a word counts only what it grew by. A change the author did not
/// type — a paste, a drop, an inserted material or quote, the editor's own
/// fixes — adds nothing; a restored version replaces the editor altogether
/// and never reaches here.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { Transaction } from "@milkdown/kit/prose/state";
import { ReplaceAroundStep, ReplaceStep } from "@milkdown/kit/prose/transform";
import { countText } from "../../common/count";

/// Set on a transaction that inserts text the author did not type.
export const NotTypedMeta = "quillbox-not-typed";

/// The text of the textblocks around [from, to] (or the range itself
/// outside a textblock), so that a letter typed onto a word is seen as
/// part of that word.
function blockText(doc: ProseNode, from: number, to: number): [number, number] {
  const $from = doc.resolve(from);
  const $to = doc.resolve(to);
  return [$from.parent.isTextblock ? $from.start() : from, $to.parent.isTextblock ? $to.end() : to];
}

export function typedCount(tr: Transaction): number {
  if (!tr.docChanged || tr.getMeta("addToHistory") === false || tr.getMeta(NotTypedMeta)) return 0;
  const ui = tr.getMeta("uiEvent");
  if (ui === "paste" || ui === "drop") return 0;
  let added = 0;
  tr.steps.forEach((step, i) => {
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return;
    const { from, to, slice } = step;
    if (slice.content.size === 0) return;
    const before = tr.docs[i];
    const after = tr.docs[i + 1] ?? tr.doc;
    const [a, b] = blockText(before, from, to);
    const map = step.getMap();
    const [c, d] = blockText(after, map.map(a, -1), map.map(b, 1));
    added += Math.max(0, countText(after.textBetween(c, d, " ", " ")) - countText(before.textBetween(a, b, " ", " ")));
  });
  return added;
}
