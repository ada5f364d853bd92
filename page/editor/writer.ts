/// How edited documents are written back, where the kit's own writing would
/// lose what the author wrote.

import { defaultValueCtx, remarkStringifyOptionsCtx, SchemaReady, schemaCtx } from "@milkdown/kit/core";
import type { Ctx, MilkdownPlugin } from "@milkdown/kit/ctx";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { gfmTaskListItemToMarkdown } from "mdast-util-gfm-task-list-item";
import { defaultHandlers } from "mdast-util-to-markdown";
import { cjkFriendlyToMarkdown } from "mdast-util-to-markdown-cjk-friendly";

import type { Habits } from "./source-map";
import { splitWikiLinks } from "./wiki-link/syntax";

interface MdNode {
  type: string;
  value?: string;
  children?: MdNode[];
  [key: string]: unknown;
}
type Handler = (node: MdNode, parent: unknown, state: unknown, info: WriteInfo) => string;
interface WriteInfo {
  before: string;
  after: string;
  [key: string]: unknown;
}

/// Writes `value` in pieces with `write`, joining them with `joins` written
/// as they are (no escaping), each piece seeing its real neighbours.
function writePieces(write: Handler, node: MdNode, parent: unknown, state: unknown, info: WriteInfo, pieces: string[], joins: string[]): string {
  return pieces
    .map((value, i) => {
      const before = i > 0 ? joins[i - 1].slice(-1) : info.before;
      const after = i < joins.length ? joins[i].charAt(0) : info.after;
      const written = value ? write({ ...node, value }, parent, state, { ...info, before, after }) : "";
      return i < joins.length ? written + joins[i] : written;
    })
    .join("");
}

/// Text that reads as a wiki link ("[[" name "]]", including one typed too
/// long to become a link as it was typed) is written as it is, so that it is
/// a link when the document is opened again; the rest of the text is written
/// by `write`.
export function writeTextKeepingLinks(write: Handler): Handler {
  return (node, parent, state, info) => {
    const value = node.value ?? "";
    if (!value.includes("[[")) return write(node, parent, state, info);
    const pieces = splitWikiLinks(value);
    if (pieces.every((piece) => piece.type === "text")) return write(node, parent, state, info);
    const texts: string[] = [];
    const joins: string[] = [];
    let current = "";
    for (const piece of pieces) {
      if (piece.type === "wikiLink") {
        texts.push(current);
        joins.push(`[[${piece.value}]]`);
        current = "";
      } else current += piece.value;
    }
    texts.push(current);
    return writePieces(write, node, parent, state, info, texts, joins);
  };
}

/// A line break inside text that is followed by another would end the
/// paragraph (a blank line); such a break came from a character reference
/// (`&#10;`) and is written as one again.
export function writeTextKeepingBreaks(write: Handler): Handler {
  return (node, parent, state, info) => {
    const value = node.value ?? "";
    if (!/\n[ \t]*\n/.test(value)) return write(node, parent, state, info);
    const pieces = value.split(/\n(?=[ \t]*\n)/);
    return writePieces(write, node, parent, state, info, pieces, pieces.slice(1).map(() => "&#10;"));
  };
}

const CONTAINERS = new Set(["root", "blockquote", "listItem", "footnoteDefinition"]);
const BR = /^<br\s*\/?\s*>$/i;

/// A paragraph with nothing in it (the kit gives one to a list item or a
/// quotation that begins with another block, and holds `<br />` in it).
const isEmptyParagraph = (node: MdNode) =>
  node.type === "paragraph" && (node.children ?? []).every((child) => child.type === "html" && BR.test((child.value ?? "").trim()));

/// Raw HTML that opens a block running until an end marker (`<style`,
/// `<!--` and the like): how its first line opens, the marker it needs and
/// how that marker is found, in the order Markdown tries them.
const HTML_BLOCK_ENDS: Array<[RegExp, (open: RegExpMatchArray) => string, RegExp]> = [
  [/^ {0,3}<(pre|script|style|textarea)(?=[ \t>]|$)/i, (m) => `</${m[1]}>`, /<\/(pre|script|style|textarea)>/i],
  [/^ {0,3}<!\[CDATA\[/, () => "]]>", /\]\]>/],
  [/^ {0,3}<!--/, () => "-->", /-->/],
  [/^ {0,3}<\?/, () => "?>", /\?>/],
  [/^ {0,3}<![A-Za-z]/, () => ">", />/],
];

/// The end marker an HTML block still lacks, or "" when it has one (or is
/// not such a block).
export function missingHtmlEnd(html: string): string {
  const firstLine = html.split("\n", 1)[0];
  for (const [opens, end, closes] of HTML_BLOCK_ENDS) {
    const open = firstLine.match(opens);
    if (!open) continue;
    const rest = html.slice(open.index! + open[0].length);
    return closes.test(rest) ? "" : end(open);
  }
  return "";
}

/// The raw HTML a block is made of, when it is nothing else.
function htmlOf(node: MdNode): MdNode | null {
  if (node.type === "html") return node;
  if (node.type === "paragraph" && node.children?.length === 1 && node.children[0].type === "html") return node.children[0];
  return null;
}

const WRAPPERS = new Set(["emphasis", "strong", "delete", "link"]);
const PHRASING_HOLDERS = new Set(["paragraph", "heading", "tableCell"]);

interface Leaf {
  node: MdNode;
  marks: MdNode[];
}

const markKey = (mark: MdNode) => JSON.stringify([mark.type, mark.url ?? null, mark.title ?? null]);

function leavesOf(nodes: MdNode[], marks: MdNode[], out: Leaf[]): Leaf[] {
  for (const node of nodes) {
    if (WRAPPERS.has(node.type) && node.children) {
      const known = marks.some((mark) => markKey(mark) === markKey(node));
      leavesOf(node.children, known ? marks : [...marks, node], out);
    } else out.push({ node, marks });
  }
  return out;
}

/// Nests the marks of leaves `from`..`to` so that a mark running over
/// several pieces is opened once around all of them: the mark that runs
/// furthest is the outer one.
function nestMarks(leaves: Leaf[], from: number, to: number, open: Set<string>): MdNode[] {
  const out: MdNode[] = [];
  let i = from;
  while (i < to) {
    const pending = leaves[i].marks.filter((mark) => !open.has(markKey(mark)));
    if (!pending.length) {
      const last = out[out.length - 1];
      const node = leaves[i].node;
      if (last?.type === "text" && node.type === "text") out[out.length - 1] = { ...last, value: (last.value ?? "") + (node.value ?? "") };
      else out.push(node);
      i += 1;
      continue;
    }
    let best = pending[0];
    let bestEnd = i + 1;
    for (const mark of pending) {
      let end = i + 1;
      while (end < to && leaves[end].marks.some((m) => markKey(m) === markKey(mark))) end += 1;
      if (end > bestEnd) [best, bestEnd] = [mark, end];
    }
    const { children: _children, position: _position, ...attrs } = best;
    out.push({ ...attrs, children: nestMarks(leaves, i, bestEnd, new Set([...open, markKey(best)])) });
    i = bestEnd;
  }
  return out;
}

// Spaces at the edge of marked text stand in for themselves while the kit
// builds the tree (its builder moves them out of whichever mark it closes,
// also out of a mark that goes on); they are moved out of the marks that
// really end there once the marks are nested, and become spaces again.
const EDGE_SPACE = "\uFDD0"; // a noncharacter: never in an author's text

function protectEdgeSpaces(text: string): string {
  return text.replace(/^ +| +$/g, (spaces) => EDGE_SPACE.repeat(spaces.length));
}

/// Moves spaces at the edges of marks out of them (a marker next to a
/// space does not open or close) and makes the stand-ins spaces again.
function releaseEdgeSpaces(nodes: MdNode[]): MdNode[] {
  const out: MdNode[] = [];
  const pushText = (value: string) => {
    if (!value) return;
    const last = out[out.length - 1];
    if (last?.type === "text") out[out.length - 1] = { ...last, value: (last.value ?? "") + value };
    else out.push({ type: "text", value });
  };
  for (const node of nodes) {
    if (node.type === "text") {
      pushText((node.value ?? "").split(EDGE_SPACE).join(" "));
    } else if (WRAPPERS.has(node.type) && node.children) {
      const children = releaseEdgeSpaces(node.children);
      const first = children[0];
      const lead = first?.type === "text" ? /^ */.exec(first.value ?? "")![0] : "";
      if (lead) children[0] = { ...first, value: first.value!.slice(lead.length) };
      const last = children[children.length - 1];
      const trail = last?.type === "text" ? / *$/.exec(last.value ?? "")![0] : "";
      if (trail) children[children.length - 1] = { ...last, value: last.value!.slice(0, last.value!.length - trail.length) };
      pushText(lead);
      const kept = children.filter((child) => child.type !== "text" || child.value);
      if (kept.length) out.push({ ...node, children: kept });
      pushText(trail);
    } else out.push(node);
  }
  return out;
}

/// The kit writes a text node as its text; marked text keeps the spaces at
/// its edges as stand-ins (see `releaseEdgeSpaces`).
export const keepEdgeSpaces: MilkdownPlugin = (ctx) => async () => {
  await ctx.wait(SchemaReady);
  const spec = ctx.get(schemaCtx).nodes.text.spec as { toMarkdown?: { runner: unknown } };
  if (!spec.toMarkdown) return;
  spec.toMarkdown = {
    ...spec.toMarkdown,
    runner: (state: { addNode(type: string, children: undefined, value: string): void }, node: ProseNode) => {
      const text = node.text ?? "";
      state.addNode("text", undefined, node.marks.length ? protectEdgeSpaces(text) : text);
    },
  };
};

/// Makes the tree say what the editor showed, before it is written:
/// - marks are nested so that each run of a mark is written once (the
///   kit's order wrote `[*a* b](u)` as two links, and lost the bold of
///   a space between `***a*** **b**`), and neighbouring text is one text;
/// - empty paragraphs are left out; a list item or quotation they leave
///   empty is written empty;
/// - raw HTML that opens a block running to an end marker, followed by
///   more blocks, gets its end marker, so that it does not take in what
///   follows (the editor showed that as blocks of their own).
export function tidyForWriting(node: MdNode): void {
  // (The kit leaves an empty table cell without a list of children.)
  if (PHRASING_HOLDERS.has(node.type)) node.children ??= [];
  if (!node.children) return;
  if (CONTAINERS.has(node.type)) {
    node.children = node.children.filter((child) => !isEmptyParagraph(child));
    node.children.forEach((child, i) => {
      const html = i < node.children!.length - 1 ? htmlOf(child) : null;
      if (html) html.value = (html.value ?? "").replace(/\n*$/, (tail) => missingHtmlEnd(html.value ?? "") + tail);
    });
  }
  if (PHRASING_HOLDERS.has(node.type)) {
    const leaves = leavesOf(node.children, [], []);
    node.children = releaseEdgeSpaces(nestMarks(leaves, 0, leaves.length, new Set()));
    return;
  }
  node.children.forEach(tidyForWriting);
}

/// The text a link would be read from as a bare web or e-mail address (a
/// GFM address literal), or null when it is not shaped like one.
function literalText(node: MdNode): string | null {
  const child = node.children?.length === 1 ? node.children[0] : null;
  if (child?.type !== "text" || node.title) return null;
  const text = child.value ?? "";
  const url = String(node.url ?? "");
  // Characters that Markdown or GFM treat specially are left to `<…>`.
  if (url === text && /^https?:\/\/[A-Za-z0-9\-.~:/?#@!$+,;=%]*[A-Za-z0-9/\-=#]$/i.test(text)) return text;
  if (url === `mailto:${text}` && /^[\w.+-]+@[\w-]+(\.[\w-]+)+$/.test(text) && /[A-Za-z0-9]$/.test(text)) return text;
  return null;
}

/// Whether `source` has `text` as a bare address: not inside `<…>`, nor
/// as a link's text or destination (`[…]`, `(…)`); a punctuation character
/// may have been written escaped.
export function writtenBare(source: string, text: string): boolean {
  const pattern = [...text].map((ch) => (/[!-/:-@[-`{-~]/.test(ch) ? `\\\\?\\${ch}` : ch)).join("");
  for (const match of source.matchAll(new RegExp(pattern, "g"))) {
    const around = source.charAt(match.index - 1) + source.charAt(match.index + match[0].length);
    // `<…>` is an address only without escapes in it.
    if (around === "<>" && match[0] !== text) return true;
    if (!["<>", "[]", "()", "( "].includes(around)) return true;
  }
  return false;
}

/// A link that reads the same as its address and stood in the author's
/// text as a bare address (GFM makes a link of it) is written bare again:
/// written as `<…>` it would be a link also to a reader without GFM, and a
/// `<` or `>` next to it would join it (`<<https://a.b> c>`). Where the
/// characters around it would not leave it a link of the same extent, and
/// for every other such link, it is written as `<…>`.
export function writeLiteralLinksBare(write: Handler, source: () => string): Handler {
  // The opened text does not change: each address is looked up once.
  const known = new Map<string, boolean>();
  const bareIn = (text: string) => {
    if (!known.has(text)) known.set(text, writtenBare(source(), text));
    return known.get(text)!;
  };
  const wrapped: Handler & { peek?: unknown } = (node, parent, state, info) => {
    const text = literalText(node);
    if (text === null || !bareIn(text)) return write(node, parent, state, info);
    const email = !text.includes("://");
    const beforeOk = !/[A-Za-z0-9]/.test(info.before) && !(email && /[+\-._@/]/.test(info.before));
    const afterOk = /^(|\s|[<>)])$/.test(info.after.charAt(0));
    return beforeOk && afterOk ? text : write(node, parent, state, info);
  };
  const peek = (write as { peek?: (...args: unknown[]) => string }).peek;
  wrapped.peek = (node: MdNode, ...rest: unknown[]) => literalText(node)?.charAt(0) ?? peek?.(node, ...rest) ?? "[";
  return wrapped;
}

/// The writer's options that follow the author's habits, for one writing.
function applyHabits(options: Record<string, unknown>, habits: Habits): void {
  if (habits.bullet) {
    options.bullet = habits.bullet;
    options.bulletOther = habits.bullet === "-" ? "*" : "-";
  }
  if (habits.bulletOrdered) options.bulletOrdered = habits.bulletOrdered;
  if (habits.rule) {
    options.rule = habits.rule;
    options.ruleRepetition = habits.ruleRepetition ?? 3;
    options.ruleSpaces = habits.ruleSpaces ?? false;
  }
  if (habits.emphasis) options.emphasis = habits.emphasis;
  if (habits.strong) options.strong = habits.strong;
  if (habits.setext !== undefined) options.setext = habits.setext;
  if (habits.closeAtx !== undefined) options.closeAtx = habits.closeAtx;
  if (habits.fence) options.fence = habits.fence;
}

/// Puts the writer's rules in place of the kit's where the kit's would lose
/// something:
/// - bold, italic and strikethrough follow the rules the reader uses beside
///   Chinese punctuation (`前**“引号”**后。`), so no character next to a
///   marker is written as a character reference;
/// - text holding "[[…]]" is written without escaping the brackets, and
///   text holding a blank line keeps it as `&#10;`.
/// - a link written as a bare address stays bare (`writeLiteralLinksBare`,
///   which looks at the text the editor was opened with).
/// - the tree is tidied first (`tidyForWriting`).
/// - bullets, rules, emphasis markers, headings, fences and hard breaks are
///   written the way the document already writes them (`habits`).
export function configureWriter(ctx: Ctx, habits: () => Habits = () => ({})): void {
  ctx.update(remarkStringifyOptionsCtx, (options) => {
    const handlers = { ...(options.handlers ?? {}) } as Record<string, unknown>;
    delete handlers.strong;
    delete handlers.emphasis;
    const text = (handlers.text ?? defaultHandlers.text) as unknown as Handler;
    handlers.text = writeTextKeepingLinks(writeTextKeepingBreaks(text));
    const opened = () => {
      const value = ctx.get(defaultValueCtx);
      return typeof value === "string" ? value : "";
    };
    handlers.link = writeLiteralLinksBare((handlers.link ?? defaultHandlers.link) as unknown as Handler, opened);
    // The CJK-friendly writer puts its phrasing in place when a root, a
    // paragraph or a heading is written; its paragraph would drop a task
    // item's check box, so it is put in place once, at the root, and
    // paragraphs are written by the task-list writer (through it).
    const cjk = cjkFriendlyToMarkdown().handlers as unknown as Record<string, Handler>;
    handlers.paragraph = gfmTaskListItemToMarkdown().handlers!.paragraph as unknown as Handler;
    const root = (handlers.root ?? cjk.root) as unknown as Handler;
    const hardBreak = (handlers.break ?? defaultHandlers.break) as unknown as Handler;
    handlers.break = ((node, parent, state, info) => {
      const written = hardBreak(node, parent, state, info);
      return written === "\\\n" && habits().spaceBreak ? "  \n" : written;
    }) as Handler;
    handlers.root = ((node, parent, state, info) => {
      applyHabits((state as { options: Record<string, unknown> }).options, habits());
      tidyForWriting(node);
      return root(node, parent, state, info);
    }) as Handler;
    return { ...options, handlers } as typeof options;
  });
}
