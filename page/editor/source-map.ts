/// Where each top-level block of a read document came from, and how the
/// author writes Markdown, noted while the kit's reader builds the document.
///
/// Every top-level node the reader makes from one top-level piece of the
/// Markdown tree gets that piece's offsets in the text read; the first of
/// several nodes made from one piece holds its offsets, the others are
/// marked as joined to it. The author's habits (bullet character, rule
/// style, emphasis character and the like) are taken from the first place
/// each one is used.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";

/// A top-level node's source: offsets into the text read, or null for a
/// node that was made from another piece's text (`joined`) or from none.
export interface BlockSource {
  start: number;
  end: number;
  /// Made from the same piece as the node before it.
  joined?: boolean;
}

/// How the author writes what may be written in more than one way; each is
/// absent when the document never uses it.
export interface Habits {
  bullet?: "-" | "*" | "+";
  bulletOrdered?: "." | ")";
  rule?: "-" | "*" | "_";
  ruleRepetition?: number;
  ruleSpaces?: boolean;
  emphasis?: "*" | "_";
  strong?: "*" | "_";
  /// Level 1 and 2 headings underlined.
  setext?: boolean;
  /// ATX headings closed with `#`s.
  closeAtx?: boolean;
  fence?: "`" | "~";
  /// A hard break written as two spaces (true) or a backslash (false).
  spaceBreak?: boolean;
}

export interface SourceMap {
  source: string;
  /// One entry per top-level node of the document, in order.
  blocks: Array<BlockSource | null>;
  habits: Habits;
}

interface TreeNode {
  type: string;
  ordered?: boolean;
  depth?: number;
  children?: TreeNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

const maps = new WeakMap<ProseNode, SourceMap>();

/// The source map of a document as the reader made it, if it made it.
export const sourceMapOf = (doc: ProseNode): SourceMap | undefined => maps.get(doc);

/// Gives a document made from read documents (a text read in slices) the
/// source map one reading of the whole text would have given it.
export const setSourceMapOf = (doc: ProseNode, map: SourceMap): void => void maps.set(doc, map);

const startOf = (node: TreeNode) => node.position?.start.offset;
const endOf = (node: TreeNode) => node.position?.end.offset;

/// Notes the habits `node` and what is inside it show, where not noted yet.
export function noteHabits(node: TreeNode, source: string, habits: Habits, parent?: TreeNode): void {
  const start = startOf(node);
  const end = endOf(node);
  if (start !== undefined && end !== undefined) {
    const text = source.slice(start, Math.min(end, start + 400)).replace(/^[ \t]+/, "");
    const firstLine = text.split(/\r?\n/, 1)[0];
    switch (node.type) {
      case "listItem": {
        if (parent?.ordered) {
          const m = /^\d{1,9}([.)])/.exec(text);
          if (m && !habits.bulletOrdered) habits.bulletOrdered = m[1] as Habits["bulletOrdered"];
        } else if (!habits.bullet && /^[-*+]/.test(text)) habits.bullet = text[0] as Habits["bullet"];
        break;
      }
      case "thematicBreak": {
        const m = /^([-*_])((?:[ \t]*\1)+)/.exec(firstLine.trim());
        if (m && !habits.rule) {
          habits.rule = m[1] as Habits["rule"];
          habits.ruleRepetition = m[0].replace(/[ \t]/g, "").length;
          habits.ruleSpaces = /[ \t]/.test(m[0]);
        }
        break;
      }
      case "emphasis":
        if (!habits.emphasis && /^[*_]/.test(text)) habits.emphasis = text[0] as Habits["emphasis"];
        break;
      case "strong":
        if (!habits.strong && /^[*_]{2}/.test(text)) habits.strong = text[0] as Habits["strong"];
        break;
      case "heading":
        if (text.startsWith("#")) {
          habits.closeAtx ??= /[ \t]#+[ \t]*$/.test(firstLine);
          if ((node.depth ?? 3) <= 2) habits.setext ??= false;
        } else if ((node.depth ?? 3) <= 2) habits.setext ??= true;
        break;
      case "code":
        if (!habits.fence && /^(`{3,}|~{3,})/.test(text)) habits.fence = text[0] as Habits["fence"];
        break;
      case "break":
        habits.spaceBreak ??= source.charAt(start) !== "\\";
        break;
    }
  }
  for (const child of node.children ?? []) noteHabits(child, source, habits, node);
}

/// Where the image paragraph a kit's image block was made from lies (image
/// blocks carry no position): the first paragraph starting with `![` in
/// `source` between `from` and `to`.
function imageParagraphIn(source: string, from: number, to: number): [number, number] | null {
  const found = /(^|\n)[ \t]{0,3}(!\[[^\n]*(?:\n(?![ \t]*\r?\n)[^\n]*)*)/.exec(source.slice(from, to));
  if (!found) return null;
  const start = from + found.index + found[0].length - found[2].length;
  const text = found[2].replace(/\s+$/, "");
  return [start, start + text.length];
}

/// The block a plug-in made anew, without a position, from the text that
/// stood there (math blocks), found between `from` and `to`. When it is the
/// last such node before one with a position (`last`), the text there must
/// be one block (no blank line in it); otherwise it is the first block there:
/// a `$$` block up to its closing `$$`, any other up to a blank line.
function blockBetween(source: string, from: number, to: number, last: boolean): [number, number] | null {
  const gap = source.slice(from, to);
  const lead = /^\s*/.exec(gap)![0].length;
  let text = gap.slice(lead).replace(/\s+$/, "");
  if (!text) return null;
  if (!last) {
    const math = /^\$\$[^\n]*?\$\$[ \t]*(?=\r?\n|$)|^\$\$[^\n]*(?:\r?\n(?![ \t]{0,3}\$\$[ \t]*(?:\r?\n|$))[^\n]*)*\r?\n[ \t]{0,3}\$\$(?=[ \t]*(?:\r?\n|$))/.exec(text);
    text = math ? math[0] : text.split(/\r?\n[ \t]*\r?\n/, 1)[0].replace(/\s+$/, "");
  } else if (/\n[ \t]*\r?\n/.test(text)) return null;
  // Up to three spaces of indentation belong to the block.
  const indent = /[ \t]{0,3}$/.exec(gap.slice(0, lead))![0].length;
  return [from + lead - indent, from + lead + text.length];
}

interface ParserStack {
  next(nodes?: TreeNode | TreeNode[]): ParserStack;
  run(remark: unknown, text: string): ParserStack;
  toDoc(): unknown;
  size(): number;
  top(): { content: unknown[] } | undefined;
}

/// Makes `state` (the kit's reader) note the source of each top-level node
/// it makes and the author's habits, kept for the document it returns.
export function recordSources(state: ParserStack): void {
  const next = state.next;
  const run = state.run;
  const toDoc = state.toDoc;
  let source = "";
  let blocks: Array<BlockSource | null> = [];
  let habits: Habits = {};
  let reading = false;
  let atTop = false;
  state.run = (remark, text) => {
    source = text;
    blocks = [];
    habits = {};
    reading = true;
    try {
      return run(remark, text);
    } finally {
      reading = false;
    }
  };
  state.next = (nodes = []) => {
    // The root's children: the reader has opened the document only.
    if (!reading || atTop || state.size() !== 1) return next(nodes);
    atTop = true;
    try {
      const list = [nodes].flat();
      // Where the text after the last node placed begins (undefined: unknown).
      let placedEnd: number | undefined = 0;
      list.forEach((node, i) => {
        const before = state.top()?.content.length ?? 0;
        next(node);
        const after = state.top()?.content.length ?? 0;
        let start = startOf(node);
        let end = endOf(node);
        if (start === undefined && placedEnd !== undefined) {
          // Nodes without a position are placed in order in the text up to
          // the next node with one.
          let k = i + 1;
          while (k < list.length && startOf(list[k]) === undefined) k++;
          const to = k < list.length ? startOf(list[k])! : source.length;
          const last = k === i + 1;
          [start, end] = (node.type === "image-block" ? imageParagraphIn(source, placedEnd, to) : blockBetween(source, placedEnd, to, last)) ?? [];
        }
        placedEnd = end;
        for (let i = before; i < after; i++) {
          if (start === undefined || end === undefined) blocks.push(null);
          else blocks.push(i === before ? { start, end } : { start: end, end, joined: true });
        }
        noteHabits(node, source, habits);
      });
    } finally {
      atTop = false;
    }
    return state;
  };
  state.toDoc = () => {
    const doc = toDoc() as ProseNode;
    // The document holds what was read and nothing the kit filled in.
    // (A document with no block of its own gets one empty paragraph.)
    if (doc && !blocks.length && doc.childCount === 1 && !doc.firstChild!.content.size) blocks.push(null);
    if (doc && doc.childCount === blocks.length) maps.set(doc, { source, blocks, habits });
    blocks = [];
    return doc;
  };
}
