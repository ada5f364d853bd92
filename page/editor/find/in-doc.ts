/// Find and replace over the editor's document model: the text as the
/// author sees it, one text block (paragraph, heading, table cell, code
/// block) at a time. An image, a line break or a wiki link inside a block
/// stands as one object character that no match may contain, so positions
/// in a block's text are positions in the document.

import type { Node as ProseNode, Mark } from "@milkdown/kit/prose/model";
import type { Transaction } from "@milkdown/kit/prose/state";
import { findAll, replacementFor, type CompiledQuery, type Match } from "./core";

/// What stands for an inline object (image, line break, wiki link).
export const ObjectChar = "\ufffc";

/// A match in the document: model positions, and what the replacement may
/// use of it.
export interface DocMatch {
  from: number;
  to: number;
  text: string;
  match: Match;
}

/// Most matches kept for one search; the count says when there are more.
export const MostMatches = 100_000;

/// Every match in the document, in document order.
export function searchDoc(doc: ProseNode, query: CompiledQuery, limit = MostMatches): DocMatch[] {
  const out: DocMatch[] = [];
  const at = blockStarts(doc);
  for (let i = 0; i < doc.childCount && out.length < limit; i++) searchBlock(doc.child(i), at[i], query, out, limit);
  return out;
}

/// The positions where the document's top-level blocks start, and (last)
/// where the document's content ends.
export function blockStarts(doc: ProseNode): Int32Array {
  let found = starts.get(doc);
  if (found) return found;
  found = new Int32Array(doc.childCount + 1);
  let pos = 0;
  for (let i = 0; i < doc.childCount; i++) {
    found[i] = pos;
    pos += doc.child(i).nodeSize;
  }
  found[doc.childCount] = pos;
  starts.set(doc, found);
  return found;
}
const starts = new WeakMap<ProseNode, Int32Array>();

// A text block's text and its last search. Nodes never change, so both stay
// true for as long as the block is in the document: a new query reads no
// text again, and a search after an edit looks again only at the blocks
// the edit wrote anew.
interface BlockIndex {
  text: string;
  query: CompiledQuery | null;
  found: readonly LocalMatch[];
}
interface LocalMatch {
  from: number;
  to: number;
  text: string;
  match: Match;
}
const indexed = new WeakMap<ProseNode, BlockIndex>();

function matchesOf(block: ProseNode, query: CompiledQuery): readonly LocalMatch[] {
  let index = indexed.get(block);
  if (!index) {
    index = { text: block.textBetween(0, block.content.size, undefined, ObjectChar), query: null, found: [] };
    indexed.set(block, index);
  }
  if (index.query === query) return index.found;
  const { text } = index;
  const found: LocalMatch[] = [];
  for (const m of findAll(text, query, MostMatches)) {
    const matched = text.slice(m.from, m.to);
    if (!matched.includes(ObjectChar)) found.push({ from: m.from, to: m.to, text: matched, match: m });
  }
  index.query = query;
  index.found = found;
  return found;
}

/// Adds the matches inside `node` (a top-level block starting at `pos`) to
/// `out`, in order, up to `limit` in all.
export function searchBlock(node: ProseNode, pos: number, query: CompiledQuery, out: DocMatch[], limit = MostMatches): void {
  const each = (block: ProseNode, start: number) => {
    for (const m of matchesOf(block, query)) {
      if (out.length >= limit) return;
      out.push({ from: start + m.from, to: start + m.to, text: m.text, match: m.match });
    }
  };
  if (node.isTextblock) {
    each(node, pos + 1);
    return;
  }
  node.descendants((child, offset) => {
    if (out.length >= limit) return false;
    if (!child.isTextblock) return true;
    each(child, pos + 1 + offset + 1);
    return false;
  });
}

// The length of the shared start and end of two texts, never cutting a
// surrogate pair in two.
function sharedEdges(a: string, b: string): [number, number] {
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  if (head > 0 && head < a.length && /[\uDC00-\uDFFF]/.test(a[head])) head--;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  if (tail > 0 && tail < a.length - head && /[\uDC00-\uDFFF]/.test(a[a.length - tail])) tail--;
  return [head, tail];
}

/// Replaces `from`..`to` (text within one block) by `text` in `tr`. Only
/// the part that differs is touched, so the characters kept keep their
/// own marks; new characters take the marks of the first character they
/// replace (or, for a pure insertion, of the one before).
export function replaceText(tr: Transaction, from: number, to: number, text: string): void {
  const old = tr.doc.textBetween(from, to, undefined, ObjectChar);
  const [head, tail] = sharedEdges(old, text);
  const a = from + head;
  const b = to - tail;
  const inserted = text.slice(head, text.length - tail);
  if (a === b && !inserted) return;
  if (!inserted) {
    tr.delete(a, b);
    return;
  }
  const $a = tr.doc.resolve(a);
  let marks: readonly Mark[];
  if (a < b) marks = tr.doc.nodeAt(a)?.marks ?? [];
  else marks = $a.nodeBefore?.isText ? $a.nodeBefore.marks : ($a.nodeAfter?.marks ?? []);
  const allowed = marks.filter((m) => $a.parent.type.allowsMarkType(m.type));
  tr.replaceWith(a, b, tr.doc.type.schema.text(inserted, allowed));
}

/// Replaces every match in one transaction (one step of undo), last first
/// so earlier positions stay true. Returns how many were replaced.
export function replaceAll(tr: Transaction, matches: readonly DocMatch[], replacement: string, query: CompiledQuery): number {
  for (let i = matches.length - 1; i >= 0; i--) {
    const m = matches[i];
    replaceText(tr, m.from, m.to, replacementFor(m.match, m.text, replacement, query));
  }
  return matches.length;
}
