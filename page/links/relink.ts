/// Links that follow a rename: the wiki links in a text that point to a
/// name, written again with the new name. A link's heading part ("#…") and
/// alias ("|…") stay as they are; links inside code (fenced, indented or
/// inline) are left alone, since they are shown as code and never as links.

import { fromMarkdown } from "mdast-util-from-markdown";

// "[[", one or more characters other than brackets, "]]".
const WikiLink = /\[\[([^[\]]+)\]\]/g;

/// The name a link's inner text points to: the text before any heading or
/// alias part, trimmed.
export function linkedName(inner: string): string {
  const cut = inner.search(/[#|]/);
  return (cut < 0 ? inner : inner.slice(0, cut)).trim();
}

/// The spans of a Markdown text that are code, as [start, end) offsets.
function codeSpans(text: string): [number, number][] {
  const spans: [number, number][] = [];
  const walk = (node: any) => {
    if ((node.type === "code" || node.type === "inlineCode") && node.position) {
      spans.push([node.position.start.offset, node.position.end.offset]);
      return;
    }
    for (const child of node.children ?? []) walk(child);
  };
  walk(fromMarkdown(text));
  return spans;
}

export interface Relinked {
  text: string;
  /// How many links were written again.
  count: number;
}

/// The text with every link to `from` pointing to `to` instead.
export function relinkText(text: string, from: string, to: string): Relinked {
  if (!text.includes("[[") || from === to) return { text, count: 0 };
  let spans: [number, number][] | null = null;
  let count = 0;
  const out = text.replace(WikiLink, (whole, inner: string, at: number) => {
    if (linkedName(inner) !== from) return whole;
    spans ??= codeSpans(text);
    if (spans.some(([s, e]) => at >= s && at < e)) return whole;
    count++;
    const start = inner.indexOf(from);
    return "[[" + inner.slice(0, start) + to + inner.slice(start + from.length) + "]]";
  });
  return { text: count ? out : text, count };
}

/// One document whose links change.
export interface RelinkChange {
  path: string;
  before: string;
  after: string;
  count: number;
}

/// The documents among `texts` (path → text) whose links to `from` change.
export function relinkDocuments(texts: ReadonlyMap<string, string>, from: string, to: string): RelinkChange[] {
  const changes: RelinkChange[] = [];
  for (const [path, before] of texts) {
    const { text, count } = relinkText(before, from, to);
    if (count) changes.push({ path, before, after: text, count });
  }
  return changes;
}
