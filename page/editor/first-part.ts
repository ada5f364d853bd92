/// A long document opens in steps, so that its first screen shows at once
/// and the page never stops for the whole reading:
/// 1. the editor is built with the text's first part, read by the same
///    reader, shown inert (nothing can be changed in it, and the page shell
///    has no handle yet);
/// 2. the whole text is read a slice at a time, between top-level blocks
///    that read the same apart as together, giving the page back between
///    slices;
/// 3. the slices' blocks become one document, with one source map, which
///    takes the first part's place.

import { Fragment, type Node as ProseNode } from "@milkdown/kit/prose/model";

import { type Habits, type SourceMap, setSourceMapOf, sourceMapOf } from "./source-map";

/// From this length on (in UTF-16 units of the body), a document opens in
/// steps. Below it the whole is read in about the time a frame of the first
/// part takes to show.
export const FIRST_PART_FROM_LENGTH = 200_000;

/// About how much text the first part holds: a few screens.
export const FIRST_PART_LENGTH = 6_000;

/// About how much text one slice of the whole holds: read in well under
/// the 50 ms a task may take.
export const SLICE_LENGTH = 8_000;

/// Tests set this (through the page) to open shorter documents in steps.
declare global {
  interface Window {
    __quillboxFirstPartFrom?: number;
  }
}

export function firstPartFrom(): number {
  const forced = typeof window === "undefined" ? undefined : window.__quillboxFirstPartFrom;
  return typeof forced === "number" && forced >= 0 ? forced : FIRST_PART_FROM_LENGTH;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH = /^ {0,3}\$\$/;
const COMMENT_OPEN = /^ {0,3}<!--/;
/// Raw HTML blocks that run to their closing tag, across blank lines.
const RAW_OPEN = /^ {0,3}<(pre|script|style|textarea)(?:[\s>]|$)/i;
/// Lines that may belong to the block above them across a blank line:
/// indented text (list items' paragraphs, indented code) and list items
/// (a loose list's next item).
const CONTINUES = /^(?: {4}|\t| {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$))/;
const BLANK = /^[ \t]*$/;
/// Link reference and footnote definitions may stand anywhere in a text
/// and serve the text before them.
const DEFINITION_LINE = /^ {0,3}\[(?!\^)(?:[^\]\\\n]|\\.)+\]:[ \t]*\S/;
const FOOTNOTE = /^ {0,3}\[\^([^\]\n]+)\]:/;
const FOOTNOTE_MARK = /\[\^([^\]\n]+)\]/g;

/// Calls `visit` with each line of `body` (without its line end), its
/// offset, and whether it stands outside fenced code, formulas, comments and
/// raw HTML blocks (the line opening one is outside, the rest inside).
/// Stops when `visit` returns false.
function eachLine(body: string, visit: (line: string, start: number, outside: boolean) => boolean | void): void {
  let fence: string | null = null; // the opening run of an open code fence
  let raw: string | null = null; // the closing tag of an open raw HTML block
  let inMath = false;
  let inComment = false;
  for (let start = 0; start < body.length; ) {
    const newline = body.indexOf("\n", start);
    const line = body.slice(start, newline < 0 ? body.length : newline).replace(/\r$/, "");
    const outside = fence === null && !inMath && !inComment && raw === null;
    if (fence !== null) {
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && BLANK.test(line.slice(close[0].length))) fence = null;
    } else if (inMath) {
      if (MATH.test(line)) inMath = false;
    } else if (inComment) {
      if (line.includes("-->")) inComment = false;
    } else if (raw !== null) {
      if (line.toLowerCase().includes(raw)) raw = null;
    } else {
      let match: RegExpExecArray | null;
      if ((match = FENCE.exec(line))) fence = match[1];
      else if (MATH.test(line)) {
        // "$$" alone opens a formula; "$$ … $$" on one line is a whole one.
        const rest = line.trim().slice(2);
        inMath = !(rest.length >= 2 && rest.endsWith("$$"));
      } else if (COMMENT_OPEN.test(line)) inComment = !line.includes("-->", line.indexOf("<!--") + 4);
      else if ((match = RAW_OPEN.exec(line)) && !line.toLowerCase().includes(`</${match[1].toLowerCase()}>`)) raw = `</${match[1].toLowerCase()}>`;
    }
    if (visit(line, start, outside) === false || newline < 0) return;
    start = newline + 1;
  }
}

/// Places where `body` may be cut into parts that read as the whole does:
/// the start of a line after a blank line, both outside fenced code,
/// formulas, comments and raw HTML blocks, where the line neither is
/// indented nor starts a list item. Cuts come about every `every` units,
/// up to `limit`.
export function cutsOf(body: string, every: number, limit = body.length): number[] {
  const cuts: number[] = [];
  let next = every;
  let previousBlank = false;
  eachLine(body, (line, start, outside) => {
    if (start > limit) return false;
    const blank = BLANK.test(line);
    if (outside && start >= next && previousBlank && !blank && !CONTINUES.test(line)) {
      cuts.push(start);
      next = start + every;
    }
    previousBlank = outside && blank;
  });
  return cuts;
}

/// A footnote's label as the reader matches it: blanks collapsed, case
/// folded.
const footnoteLabel = (label: string) => label.replace(/[\t\n\r ]+/g, " ").trim().toLowerCase().toUpperCase();

/// The text's definitions: link reference definitions, and footnote
/// definitions (each with its indented lines) with their labels.
export interface Definitions {
  links: string[];
  footnotes: { label: string; text: string }[];
}

/// The link reference and footnote definitions of `body`.
export function definitionsOf(body: string): Definitions {
  const links: string[] = [];
  const footnotes: Definitions["footnotes"] = [];
  // The lines of the footnote being collected, and blank lines that may
  // still belong to it.
  let open: string[] | null = null;
  let blanks: string[] = [];
  const close = () => {
    const lines = open as string[];
    footnotes.push({ label: footnoteLabel(FOOTNOTE.exec(lines[0])![1]), text: lines.join("\n") });
    open = null;
    blanks = [];
  };
  eachLine(body, (line, _start, outside) => {
    if (open) {
      if (BLANK.test(line)) return void blanks.push(line);
      if (/^(?: {4}|\t)/.test(line)) {
        open.push(...blanks, line);
        blanks = [];
        return;
      }
      close();
    }
    if (!outside) return;
    if (FOOTNOTE.test(line)) open = [line];
    else if (DEFINITION_LINE.test(line)) links.push(line);
  });
  if (open) close();
  return { links, footnotes };
}

/// The definitions `text` may use, each set off by a blank line: every
/// link definition (a link may name one in many ways), and the footnotes
/// whose marks it holds; and how many of them are footnotes.
export function definitionsFor(text: string, definitions: Definitions): { text: string; footnotes: number } {
  const marked = new Set<string>();
  if (definitions.footnotes.length) for (const match of text.matchAll(FOOTNOTE_MARK)) marked.add(footnoteLabel(match[1]));
  const footnotes = definitions.footnotes.filter((f) => marked.has(f.label)).map((f) => f.text);
  return { text: [...definitions.links, ...footnotes].join("\n\n"), footnotes: footnotes.length };
}

/// The first part of a Markdown body to show while the whole is read:
/// whole top-level blocks up to the first cut after about `length` units,
/// then the text's link definitions from further on, so its links read the
/// same. Null when the body is short or there is no cut soon enough.
export function firstPartOf(body: string, length = FIRST_PART_LENGTH): string | null {
  if (body.length <= length * 2) return null;
  const [cut] = cutsOf(body, length, length * 4);
  if (cut === undefined || cut > length * 4) return null;
  const part = body.slice(0, cut);
  const { text } = definitionsFor(part, definitionsOf(body.slice(cut)));
  return text ? `${part}${text}\n` : part;
}

/// The slices a body is read in, about `length` units each.
export function slicesOf(body: string, length = SLICE_LENGTH): string[] {
  const slices: string[] = [];
  let from = 0;
  for (const cut of cutsOf(body, length)) {
    slices.push(body.slice(from, cut));
    from = cut;
  }
  slices.push(body.slice(from));
  return slices;
}

/// About how long slices are read for before the page is given back.
const READ_TASK_MS = 40;

/// Reads `body` a slice at a time, awaiting `pause` after `READ_TASK_MS`
/// or so of reading; null once `wanted` says no. The document is the one a single reading makes,
/// with the same source map.
///
/// Each slice is read with the text's definitions it may use after it,
/// since a definition serves links and footnote marks anywhere; the
/// footnotes these make are then taken off again. Where that does not come out as expected,
/// the text is read whole.
export async function readInSlices(
  read: (markdown: string) => ProseNode,
  body: string,
  pause: () => Promise<void>,
  wanted: () => boolean,
  length = SLICE_LENGTH,
): Promise<ProseNode | null> {
  const slices = slicesOf(body, length);
  if (slices.length === 1) return read(body);
  const definitions = definitionsOf(body);
  // The habits the definitions alone show: a slice showing the same may
  // have it from them rather than from its own text.
  const all = definitionsFor(body, definitions).text;
  const theirHabits = all ? (sourceMapOf(read(all))?.habits ?? {}) : {};
  const children: ProseNode[] = [];
  const blocks: SourceMap["blocks"] = [];
  const habits: Habits = {};
  const maybe: Habits = {};
  let mapped = true;
  let first: ProseNode | null = null;
  let offset = 0;
  let since = performance.now();
  for (const slice of slices) {
    const used = definitionsFor(slice, definitions);
    const doc = read(used.text ? `${slice}\n\n${used.text}\n` : slice);
    first ??= doc;
    const own = doc.childCount - used.footnotes;
    for (let i = own; i < doc.childCount; i++) if (doc.child(i).type.name !== "footnote_definition") return read(body);
    for (let i = 0; i < own; i++) children.push(doc.child(i));
    const map = sourceMapOf(doc);
    if (map) {
      for (const block of map.blocks.slice(0, own)) blocks.push(block && { ...block, start: block.start + offset, end: block.end + offset });
      for (const [key, value] of Object.entries(map.habits) as [keyof Habits, never][]) {
        if (key in habits) continue;
        if (theirHabits[key] === value) (maybe as Record<string, unknown>)[key] ??= value;
        else (habits as Record<string, unknown>)[key] = value;
      }
    } else mapped = false;
    offset += slice.length;
    if (performance.now() - since >= READ_TASK_MS) {
      await pause();
      since = performance.now();
    }
    if (!wanted()) return null;
  }
  const whole = first!.type.create(first!.attrs, Fragment.fromArray(children));
  if (mapped) setSourceMapOf(whole, { source: body, blocks, habits: { ...maybe, ...habits } });
  return whole;
}
