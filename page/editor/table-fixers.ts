/// The kit's table plug-ins look over the whole document after every change
/// for tables to fix (a missing cell, a lost column alignment), comparing
/// the old document with the new block by block: about a millisecond per
/// key in a book, with no table anywhere near the change. They are asked
/// only when a change or the selection touches a table.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { NodeSelection, Plugin, PluginKey, type EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { $prose } from "@milkdown/kit/utils";

import { changedRanges } from "./changed-ranges";

/// The plug-ins asked only about tables, by the start of their keys.
const TABLE_FIXERS = ["selectingCells$", "MILKDOWN_KEEP_TABLE_ALIGN_PLUGIN$"];

const isTablePart = (node: ProseNode): boolean => !!node.type.spec.tableRole;

function insideTable(doc: ProseNode, pos: number): boolean {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  for (let depth = $pos.depth; depth > 0; depth--) if (isTablePart($pos.node(depth))) return true;
  return false;
}

/// Whether any of `transactions` changed a table or something inside one,
/// or made or removed one.
export function touchesTable(transactions: readonly Transaction[]): boolean {
  for (const tr of transactions) {
    if (!tr.docChanged) continue;
    const { doc } = tr;
    for (const [from, to] of changedRanges(tr, [])) {
      const start = Math.max(0, Math.min(from, doc.content.size));
      const end = Math.max(start, Math.min(to, doc.content.size));
      if (insideTable(doc, start) || insideTable(doc, end)) return true;
      let found = false;
      doc.nodesBetween(start, end, (node) => {
        if (found) return false;
        if (isTablePart(node)) found = true;
        return !found;
      });
      if (found) return true;
    }
    // What a step took away: a table, or part of one, in the document before it.
    for (let i = 0; i < tr.steps.length; i++) {
      const before = tr.docs[i];
      let removed = false;
      tr.mapping.maps[i].forEach((oldStart, oldEnd) => {
        if (removed || oldEnd <= oldStart) return;
        if (insideTable(before, oldStart) || insideTable(before, oldEnd)) removed = true;
        else before.nodesBetween(oldStart, oldEnd, (node) => !(removed ||= isTablePart(node)));
      });
      if (removed) return true;
    }
  }
  return false;
}

function selectionInTable(state: EditorState): boolean {
  const { selection } = state;
  if (selection instanceof NodeSelection && isTablePart(selection.node)) return true;
  if (!(selection.$from.depth || selection.$to.depth)) return false;
  return insideTable(state.doc, selection.from) || insideTable(state.doc, selection.to);
}

type AppendTransaction = NonNullable<Plugin["spec"]["appendTransaction"]>;

export const tableFixersOnlyForTables = $prose(
  () =>
    new Plugin({
      key: new PluginKey("QUILLBOX_TABLE_FIXERS"),
      view: (view) => {
        for (const plugin of view.state.plugins) {
          const key = (plugin as unknown as { key: string }).key;
          const spec = plugin.spec as { appendTransaction?: AppendTransaction & { tablesOnly?: true } };
          const own = spec.appendTransaction;
          if (!own || own.tablesOnly || !TABLE_FIXERS.some((name) => key.startsWith(name))) continue;
          const guarded: AppendTransaction & { tablesOnly?: true } = function (this: Plugin, transactions, oldState, newState) {
            if (!touchesTable(transactions) && !selectionInTable(newState)) return null;
            return own.call(this, transactions, oldState, newState);
          };
          guarded.tablesOnly = true;
          spec.appendTransaction = guarded;
        }
        return {};
      },
    }),
);
