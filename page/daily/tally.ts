/// What one editor change adds to the day's count: for each replaced range,
/// how many more countable characters it holds than before (the same rule
/// as 字数), never less than nothing, so deleting takes nothing away and
/// rewriting a word counts only what it grew by. A change the author did not
/// type — a paste, a drop, an inserted material or quote, the editor's own
/// fixes — adds nothing; a restored version replaces the editor altogether
/// and never reaches here.

import type { Transaction } from "@milkdown/kit/prose/state";
import { ReplaceAroundStep, ReplaceStep } from "@milkdown/kit/prose/transform";
import { countText } from "../wordcount/count";

/// Set on a transaction that inserts text the author did not type.
export const NotTypedMeta = "quillbox-not-typed";

export function typedCount(tr: Transaction): number {
  if (!tr.docChanged || tr.getMeta("addToHistory") === false || tr.getMeta(NotTypedMeta)) return 0;
  const ui = tr.getMeta("uiEvent");
  if (ui === "paste" || ui === "drop") return 0;
  let added = 0;
  tr.steps.forEach((step, i) => {
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return;
    const { from, to, slice } = step;
    const before = from < to ? tr.docs[i].textBetween(from, to, " ", " ") : "";
    const after = slice.content.size ? slice.content.textBetween(0, slice.content.size, " ", " ") : "";
    if (!after) return;
    added += Math.max(0, countText(after) - countText(before));
  });
  return added;
}
