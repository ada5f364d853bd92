/// 简繁 conversion of the editor's text: every text node of the selection
/// (or of the whole document when nothing is selected) is converted in one
/// transaction, so one undo takes it back. Code blocks, inline code, wiki
/// links (their target is an attribute, never text) and the addresses of
/// links and images (attributes too) are left alone; the Markdown syntax is
/// the document's structure and never passes through the converter.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { EditorState, Transaction } from "@milkdown/kit/prose/state";

export type Convert = (text: string) => string;

function isCode(node: ProseNode, parent: ProseNode | null): boolean {
  if (parent && (parent.type.spec.code || parent.type.name === "code_block")) return true;
  return node.marks.some((m) => m.type.spec.code || m.type.name === "inlineCode" || m.type.name === "code");
}

/// The transaction converting the text, or null when nothing changes.
export function convertTransaction(state: EditorState, convert: Convert): Transaction | null {
  const { from, to, empty } = state.selection;
  const [start, end] = empty ? [0, state.doc.content.size] : [from, to];
  const tr = state.tr;
  let changed = false;
  state.doc.nodesBetween(start, end, (node, pos, parent) => {
    if (node.type.spec.code) return false;
    if (!node.isText || isCode(node, parent)) return true;
    const a = Math.max(start, pos);
    const b = Math.min(end, pos + node.nodeSize);
    const text = node.text!.slice(a - pos, b - pos);
    const next = convert(text);
    if (next === text) return true;
    tr.replaceWith(tr.mapping.map(a), tr.mapping.map(b), state.schema.text(next, node.marks));
    changed = true;
    return true;
  });
  return changed ? tr.scrollIntoView() : null;
}
