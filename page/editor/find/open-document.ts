/// The workspace replace's view of the open document: its changes found
/// in the editor's document model, made as one edit the author can undo,
/// and taken back only while nothing has changed since.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { closeHistory, undo as undoCommand } from "@milkdown/kit/prose/history";
import type { EditorView } from "@milkdown/kit/prose/view";
import { replacementFor, type CompiledQuery } from "./core";
import { ContextAfter, ContextBefore, type TextChange } from "./in-markdown";
import { ObjectChar, replaceText, searchDoc, type DocMatch } from "./in-doc";

export interface EditorReplacer {
  changes(query: CompiledQuery, replacement: string): TextChange[];
  apply(chosen: readonly number[]): { undo(): boolean } | "changed";
}

export function editorReplacer(view: EditorView): EditorReplacer {
  let planned: { doc: ProseNode; matches: DocMatch[]; changes: TextChange[] } | null = null;
  return {
    changes(query, replacement) {
      const doc = view.state.doc;
      const matches = searchDoc(doc, query);
      const changes = matches.map((m): TextChange => {
        const $from = doc.resolve(m.from);
        const start = $from.start();
        const block = $from.parent.textBetween(0, $from.parent.content.size, undefined, ObjectChar);
        const at = m.from - start;
        const end = m.to - start;
        return {
          from: m.from,
          to: m.to,
          line: 0,
          before: block.slice(Math.max(0, at - ContextBefore), at).replace(/^\s+/, ""),
          match: m.text,
          after: block.slice(end, end + ContextAfter),
          replacement: replacementFor(m.match, m.text, replacement, query),
        };
      });
      planned = { doc, matches, changes };
      return changes;
    },
    apply(chosen) {
      if (view.isDestroyed || !planned || view.state.doc !== planned.doc) return "changed";
      const tr = closeHistory(view.state.tr);
      const sorted = [...chosen].sort((a, b) => b - a);
      for (const i of sorted) {
        const c = planned.changes[i];
        if (c) replaceText(tr, c.from, c.to, c.replacement);
      }
      view.dispatch(tr);
      const after = view.state.doc;
      planned = null;
      return {
        undo: () => {
          if (view.isDestroyed || view.state.doc !== after) return false;
          return undoCommand(view.state, view.dispatch);
        },
      };
    },
  };
}
