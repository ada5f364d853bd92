/// Find and replace over a document's Markdown as stored, for documents not
/// open in the editor. The same matching rule runs one line at a time, and
/// a match may touch only text the author reads: the marks' delimiters
/// (`**`, `` ` ``, `~~`), a heading's or list item's marker, a link's or
/// image's address, an HTML tag, a table's pipes, a code fence, a reference
/// definition and the front matter are never part of a match, so replacing
/// never breaks the Markdown around the text. A match that would need to
/// cross a mark's delimiter (张 in bold, 三 not) is not found here.

import { findAll, replacementFor, type CompiledQuery, type Match } from "./core";

/// Context kept on each side of a match, in UTF-16 units.
export const ContextBefore = 24;
export const ContextAfter = 60;

export interface TextChange {
  /// UTF-16 offsets in the whole text.
  from: number;
  to: number;
  /// 1-based.
  line: number;
  before: string;
  match: string;
  after: string;
  replacement: string;
}

const FrontMatter = /^---\r?\n[\s\S]*?\r?\n(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;
const Fence = /^ {0,3}(`{3,}|~{3,})/;
// Quotation markers, then a heading, list or task marker.
const LinePrefix = /^(?:[ \t]*>[ \t]?)*[ \t]*(?:#{1,6}[ \t]+|(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)?/;
const ReferenceDefinition = /^ {0,3}\[[^\]]+\]:/;
const HtmlLine = /^ {0,3}<\/?[A-Za-z!?]/;
const ThematicBreak = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const TableRule = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

// Inline pieces that are not read as text: a link's or image's address
// with its title, an autolink or HTML tag, a backslash of an escape, and
// the delimiters of marks, code spans and table cells.
const InlineSyntax = /\]\([^)]*\)|<[A-Za-z/!?][^>]*>|\\(?=[!-/:-@[-`{-~])|\*+|~~|`+|\||!?\[\[?|\]\]?|(?<![\p{L}\p{N}])_+|_+(?![\p{L}\p{N}])/gu;

/// The spans of one line (offsets within it) that are Markdown, not text.
function syntaxOf(line: string): [number, number][] {
  const spans: [number, number][] = [];
  const prefix = LinePrefix.exec(line)?.[0].length ?? 0;
  if (prefix) spans.push([0, prefix]);
  InlineSyntax.lastIndex = prefix;
  for (let m = InlineSyntax.exec(line); m; m = InlineSyntax.exec(line)) {
    spans.push([m.index, m.index + m[0].length]);
    if (m[0].length === 0) InlineSyntax.lastIndex++;
  }
  return spans;
}

/// Every change the replacement would make in `text`, in order; at most
/// `limit`.
export function changesInMarkdown(text: string, query: CompiledQuery, replacement: string, limit = Infinity): TextChange[] {
  const out: TextChange[] = [];
  const front = FrontMatter.exec(text)?.[0].length ?? 0;
  let inFence: string | null = null;
  let lineNo = 0;
  for (let start = 0; start <= text.length && out.length < limit; ) {
    const nl = text.indexOf("\n", start);
    const end = nl < 0 ? text.length : nl;
    const line = text.slice(start, end).replace(/\r$/, "");
    lineNo++;
    const fence = Fence.exec(line)?.[1];
    if (start < front) {
      // front matter: not the author's text
    } else if (inFence !== null) {
      if (fence && fence[0] === inFence[0] && fence.length >= inFence.length && !line.trim().slice(fence.length).trim()) inFence = null;
      else collect(line, start, lineNo, [], query, replacement, out, limit);
    } else if (fence) {
      inFence = fence;
    } else if (!ReferenceDefinition.test(line) && !HtmlLine.test(line) && !ThematicBreak.test(line) && !TableRule.test(line)) {
      collect(line, start, lineNo, syntaxOf(line), query, replacement, out, limit);
    }
    if (nl < 0) break;
    start = nl + 1;
  }
  return out;
}

function collect(
  line: string,
  offset: number,
  lineNo: number,
  syntax: [number, number][],
  query: CompiledQuery,
  replacement: string,
  out: TextChange[],
  limit: number,
): void {
  for (const m of findAll(line, query)) {
    if (out.length >= limit) return;
    if (syntax.some(([a, b]) => m.from < b && a < m.to)) continue;
    out.push(changeAt(line, offset, lineNo, m, query, replacement));
  }
}

function changeAt(line: string, offset: number, lineNo: number, m: Match, query: CompiledQuery, replacement: string): TextChange {
  const match = line.slice(m.from, m.to);
  return {
    from: offset + m.from,
    to: offset + m.to,
    line: lineNo,
    before: line.slice(Math.max(0, m.from - ContextBefore), m.from).replace(/^\s+/, ""),
    match,
    after: line.slice(m.to, m.to + ContextAfter),
    replacement: replacementFor(m, match, replacement, query),
  };
}

/// `text` with the given changes (in order, not overlapping) made.
export function applyChanges(text: string, changes: readonly TextChange[]): string {
  let out = "";
  let at = 0;
  for (const c of changes) {
    out += text.slice(at, c.from) + c.replacement;
    at = c.to;
  }
  return out + text.slice(at);
}
