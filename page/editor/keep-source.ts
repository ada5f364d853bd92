/// The Markdown of an edited document with the author's own text kept: every
/// top-level block the author left alone is written exactly as it was read
/// (with the blank lines, definitions and line endings around it); only the
/// blocks that changed go through the writer, a run of neighbouring changed
/// blocks at a time.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";

import type { BlockSource, SourceMap } from "./source-map";
import { missingHtmlEnd } from "./writer";

/// Which node of `before` each node of `after` is, or -1 for a node that is
/// new or changed. A node the edit did not touch is the same object; around
/// an edit, nodes equal in content are matched in order from both ends.
export function alignBlocks(before: readonly ProseNode[], index: ReadonlyMap<ProseNode, number>, after: readonly ProseNode[]): number[] {
  const match = new Array<number>(after.length).fill(-1);
  let last = -1;
  after.forEach((node, k) => {
    const j = index.get(node);
    if (j !== undefined && j > last) {
      match[k] = j;
      last = j;
    }
  });
  let lastJ = -1;
  for (let k = 0; k < after.length; ) {
    if (match[k] >= 0) {
      lastJ = match[k++];
      continue;
    }
    let e = k;
    while (e < after.length && match[e] < 0) e++;
    const nextJ = e < after.length ? match[e] : before.length;
    let a = lastJ + 1;
    let b = k;
    while (a < nextJ && b < e && before[a].eq(after[b])) match[b++] = a++;
    let c = nextJ - 1;
    let d = e - 1;
    while (c >= a && d >= b && before[c].eq(after[d])) match[d--] = c--;
    k = e;
  }
  return match;
}

/// `alignBlocks` from the reader's document to the document as the kit
/// settled it when it was opened, where the kit's own fixing may have
/// replaced a block by another of the same meaning (an image paragraph by an
/// image block) and added an empty paragraph at the end: between matched
/// blocks, as many blocks in both (empty paragraphs aside) pair in order.
export function settledBlocks(read: readonly ProseNode[], index: ReadonlyMap<ProseNode, number>, settled: readonly ProseNode[]): number[] {
  const match = alignBlocks(read, index, settled);
  let lastJ = -1;
  for (let k = 0; k < settled.length; ) {
    if (match[k] >= 0) {
      lastJ = match[k++];
      continue;
    }
    let e = k;
    while (e < settled.length && match[e] < 0) e++;
    const nextJ = e < settled.length ? match[e] : read.length;
    const added = settled.slice(k, e).map((node, i) => [node, k + i] as const);
    const kept = added.filter(([node]) => !(node.type.name === "paragraph" && node.content.size === 0));
    if (kept.length === nextJ - lastJ - 1) kept.forEach(([, at], i) => (match[at] = lastJ + 1 + i));
    k = e;
  }
  return match;
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;

/// What a block read from `text` needs at its end so that a block written
/// after it is not taken into it: the closing fence of a fenced code block
/// or the end marker of raw HTML that runs to one; "" for any other block.
export function missingEnd(text: string, eol: string, codeBlock = FENCE_OPEN.test(text)): string {
  const fence = codeBlock ? FENCE_OPEN.exec(text) : null;
  // A backtick fence has no backtick after it on its line.
  if (fence && !(fence[1][0] === "`" && text.split(/\r?\n/, 1)[0].slice(fence.index + fence[0].length).includes("`"))) {
    const char = fence[1][0];
    const closes = new RegExp(`^ {0,3}\\${char}{${fence[1].length},}[ \\t]*$`);
    const lines = text.split(/\r?\n/);
    if (lines.slice(1).some((line) => closes.test(line))) return "";
    return (/\n$/.test(text) ? "" : eol) + fence[1];
  }
  return missingHtmlEnd(text.replace(/\r\n/g, "\n"));
}

const DEFINITION = /^ {0,3}\[(?:[^\]\\\n]|\\.)+\]:/;

/// The link reference and footnote definitions in `text`, each with the
/// lines that continue it, set off by blank lines as they were.
export function definitionsIn(text: string): string {
  const eol = /\r\n/.test(text) ? "\r\n" : "\n";
  return text
    .split(/\r?\n(?:[ \t]*\r?\n)+/)
    .filter((block) => DEFINITION.test(block.replace(/^(?:[ \t]*\r?\n)+/, "")))
    .join(eol + eol);
}

const LISTS = new Set(["bullet_list", "ordered_list"]);
const sameList = (a: ProseNode, b: ProseNode) => LISTS.has(a.type.name) && a.type === b.type;

interface Written {
  nodes: ProseNode[];
  markdown: string;
}

/// The Markdown of edited versions of one opened document.
export class SourceKeeper {
  private readonly opened: ProseNode[] = [];
  private readonly index = new Map<ProseNode, number>();
  /// Each opened node's source, or null when it has none of its own.
  private readonly sources: Array<BlockSource | null>;
  /// The last opened node before each one that has a source (-1: none).
  private readonly previous: number[];
  /// The text between each opened node with a source and the one before it
  /// (or the document's start).
  private readonly gaps: string[];
  /// The same, without the text of blocks that were read but are written
  /// anew.
  private readonly hiddenGaps: string[] = [];
  private readonly lastMapped: number;
  private readonly tail: string;
  private readonly eol: string;
  private written = new Map<ProseNode, Written>();

  /// `opened` is the document as opened; `parsed` the reader's document of
  /// `map.source` (the same, or the same before the kit settled it).
  constructor(
    opened: ProseNode,
    parsed: ProseNode,
    private readonly map: SourceMap,
    private readonly write: (doc: ProseNode) => string,
  ) {
    opened.forEach((node) => {
      this.index.set(node, this.opened.length);
      this.opened.push(node);
    });
    const parsedNodes: ProseNode[] = [];
    const parsedIndex = new Map<ProseNode, number>();
    parsed.forEach((node) => {
      parsedIndex.set(node, parsedNodes.length);
      parsedNodes.push(node);
    });
    const toParsed = parsed === opened ? this.opened.map((_, i) => i) : settledBlocks(parsedNodes, parsedIndex, this.opened);
    this.sources = toParsed.map((j) => (j >= 0 ? map.blocks[j] : null));
    // A node made from the same text as the node before it keeps its place
    // only after that node.
    this.sources.forEach((source, i) => {
      if (source?.joined && (i === 0 || !this.sources[i - 1] || toParsed[i - 1] !== toParsed[i] - 1)) this.sources[i] = null;
    });
    const text = map.source;
    this.eol = /\r\n/.test(text) ? "\r\n" : "\n";
    this.previous = [];
    this.gaps = [];
    // The text of blocks read but not kept as they were (the kit settled
    // them into something else) is no gap text: the block is written anew.
    const read = map.blocks.filter((block): block is BlockSource => !!block);
    let nextRead = 0;
    const gapBetween = (from: number, to: number): string => {
      let gap = "";
      let at = from;
      while (nextRead < read.length && read[nextRead].end <= from) nextRead++;
      for (let r = nextRead; r < read.length && read[r].start < to; r++) {
        if (read[r].start >= at) gap += text.slice(at, read[r].start);
        at = Math.max(at, read[r].end);
      }
      return gap + text.slice(Math.min(at, to), to);
    };
    // A gap holding a block that was read but whose text could not be
    // placed holds that block's text too, which is written anew with it:
    // of such a gap only the definitions are kept.
    let unplaced = false;
    const hiddenOf = (gap: string) => (unplaced ? definitionsIn(gap) : gap);
    let prev = -1;
    let prevEnd = 0;
    this.sources.forEach((source, i) => {
      this.previous[i] = prev;
      this.gaps[i] = "";
      if (!source) {
        const node = this.opened[i];
        if (node.content.size || node.type.name !== "paragraph") unplaced = true;
        return;
      }
      this.gaps[i] = text.slice(prevEnd, source.start);
      this.hiddenGaps[i] = hiddenOf(gapBetween(prevEnd, source.start));
      unplaced = false;
      prev = i;
      prevEnd = source.end;
    });
    this.lastMapped = prev;
    this.gaps[this.opened.length] = text.slice(prevEnd);
    this.hiddenGaps[this.opened.length] = hiddenOf(gapBetween(prevEnd, text.length));
    this.previous[this.opened.length] = prev;
    // A block that runs to the end (an unclosed fence) may hold the final
    // line break; the text still ends with it.
    const tail = /\s*$/.exec(text.slice(prevEnd))![0];
    this.tail = !text ? "\n" : tail || (/\r?\n$/.exec(text)?.[0] ?? "");
  }

  /// Which opened node each top-level node of `doc` stands for unchanged,
  /// with its source (-1: written anew).
  private keptOf(nodes: ProseNode[]): number[] {
    const match = alignBlocks(this.opened, this.index, nodes).map((j) => (j >= 0 && this.sources[j] ? j : -1));
    // A node made from another node's text is kept only with it, and that
    // node only with all of them.
    for (let k = 0; k < match.length; k++) {
      const j = match[k];
      if (j < 0 || this.sources[j]!.joined) continue;
      let size = 1;
      while (this.sources[j + size]?.joined) size++;
      let whole = true;
      for (let s = 1; s < size; s++) whole &&= match[k + s] === j + s;
      if (!whole) for (let s = 0; s < size && k + s < match.length; s++) if (s === 0 || match[k + s] === j + s) match[k + s] = -1;
    }
    for (let k = 0; k < match.length; k++) {
      const j = match[k];
      if (j >= 0 && this.sources[j]!.joined && (k === 0 || match[k - 1] !== j - 1)) match[k] = -1;
    }
    // Two lists of a kind side by side are one list unless written together
    // (the writer changes the second one's marker), and an indented block
    // after a written list would join its last item.
    for (let changed = true; changed; ) {
      changed = false;
      for (let k = 0; k + 1 < match.length; k++) {
        const [a, b] = [match[k], match[k + 1]];
        if ((a >= 0) === (b >= 0)) continue;
        if (!sameList(nodes[k], nodes[k + 1]) && !(a < 0 && LISTS.has(nodes[k].type.name) && /^(?: {4}|\t)/.test(this.sourceText(b)))) continue;
        match[a >= 0 ? k : k + 1] = -1;
        changed = true;
      }
    }
    return match;
  }

  private sourceText(j: number): string {
    const source = this.sources[j]!;
    return this.map.source.slice(source.start, source.end);
  }

  private writeGroup(doc: ProseNode, nodes: ProseNode[]): string {
    const hit = this.written.get(nodes[0]);
    if (hit && hit.nodes.length === nodes.length && hit.nodes.every((node, i) => node === nodes[i])) return hit.markdown;
    let markdown = this.write(doc.type.create(doc.attrs, nodes)).replace(/\s+$/, "");
    if (this.eol !== "\n") markdown = markdown.replace(/\r?\n/g, this.eol);
    return markdown;
  }

  /// Blank-line-trimmed text of a gap that is not only white space: link
  /// reference definitions and other text no node shows.
  private hidden(i: number): string {
    return (this.hiddenGaps[i] ?? "").replace(/^(?:[ \t]*\r?\n)+/, "").replace(/\s+$/, "");
  }

  /// The Markdown of `doc`, an edited version of the opened document.
  markdown(doc: ProseNode): string {
    const nodes: ProseNode[] = [];
    doc.forEach((node) => nodes.push(node));
    const match = this.keptOf(nodes);
    const sep = this.eol + this.eol;
    const written = new Map<ProseNode, Written>();
    let out = "";
    // The opened node whose text `out` ends with (-1: the start, before
    // anything; null: written text).
    let keptLast: number | null = -1;
    // The kept block `out` ends with, whose end is written only when
    // something follows it.
    let open: { text: string; code: boolean } | null = null;
    // Gaps before opened nodes up to this one have been written.
    let gapsDone = 0;
    const add = (text: string) => {
      if (!text) return;
      out = out ? out + (open ? missingEnd(open.text, this.eol, open.code) : "") + sep + text : text;
      open = null;
    };
    const addHiddenUpTo = (i: number) => {
      for (; gapsDone <= i; gapsDone++) add(this.hidden(gapsDone));
    };
    for (let k = 0; k < nodes.length; ) {
      const j = match[k];
      if (j >= 0) {
        let end = j + 1;
        while (this.sources[end]?.joined) end++;
        const text = this.sourceText(j);
        if (keptLast !== null && this.previous[j] === keptLast && gapsDone <= j) {
          out += this.gaps[j] + text;
        } else {
          addHiddenUpTo(j);
          add(text);
        }
        gapsDone = Math.max(gapsDone, j + 1);
        keptLast = end - 1;
        open = { text, code: nodes[k].type.name === "code_block" };
        k += end - j;
        continue;
      }
      let e = k;
      while (e < nodes.length && match[e] < 0) e++;
      const group = nodes.slice(k, e);
      let markdown = this.writeGroup(doc, group);
      written.set(group[0], { nodes: group, markdown });
      if (markdown) {
        // What stood right after the node before stays after it.
        if (keptLast !== null) {
          let nextMapped = keptLast + 1;
          while (nextMapped < this.opened.length && !this.sources[nextMapped]) nextMapped++;
          addHiddenUpTo(nextMapped);
        }
        if (e < nodes.length) {
          const lastBlock = markdown.slice(markdown.lastIndexOf(sep) + 1).replace(/^\s+/, "");
          markdown += missingHtmlEnd(lastBlock.replace(/\r\n/g, "\n"));
        }
        add(markdown);
        keptLast = null;
      }
      k = e;
    }
    this.written = written;
    if (keptLast !== null && keptLast === this.lastMapped && gapsDone <= this.opened.length) return out + this.gaps[this.opened.length];
    addHiddenUpTo(this.opened.length);
    return out + this.tail;
  }
}
