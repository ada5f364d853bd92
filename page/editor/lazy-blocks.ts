/// Long documents keep only the blocks near the viewport live. The document
/// stays one ProseMirror document (one history, one selection, one
/// Markdown output) with every block in the page; a top-level block far
/// from the viewport is marked `lazy-far`, which the engine draws as a box
/// of the block's height without laying out or painting what is inside
/// (`content-visibility: hidden`). The height is the one measured when the
/// block was last live, or, before it has been seen, estimated from its
/// text. A block comes live when it is within `LIVE_SCREENS` screens of
/// the viewport and goes far again once it is more than `KEEP_SCREENS`
/// away; the blocks holding the selection's ends (and their neighbours,
/// for the arrow keys) are always live.
///
/// The engine's scroll anchoring keeps what is on screen in place when a
/// block above it changes from its estimate to its real height.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { Decoration, DecorationSet, type EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";

/// Documents with at least this many top-level blocks are drawn lazily.
export const LAZY_FROM_BLOCKS = 1500;
/// Blocks within this many screens of the viewport are live.
export const LIVE_SCREENS = 2;
/// Live blocks further than this many screens go far again.
export const KEEP_SCREENS = 4;
/// Blocks live when a document opens, before anything is measured.
const FIRST_LIVE = 80;

export const LAZY_KEY = new PluginKey<LazyState>("quillbox-lazy-blocks");

/// Tests set this (through the page) to draw every document lazily.
declare global {
  interface Window {
    __quillboxLazyFromBlocks?: number;
  }
}

export function lazyFromBlocks(): number {
  const forced = typeof window === "undefined" ? undefined : window.__quillboxLazyFromBlocks;
  return typeof forced === "number" && forced >= 0 ? forced : LAZY_FROM_BLOCKS;
}

export interface LazyState {
  on: boolean;
  /// The live range of top-level block indices, `to` exclusive.
  from: number;
  to: number;
  decorations: DecorationSet;
}

type Meta = { from: number; to: number };

// Measured heights, by block. Blocks are immutable, so a height stays true
// for as long as the block is in the document unchanged.
const measured = new WeakMap<ProseNode, number>();

// How a block's text is expected to lay out, taken from the page once.
interface Metrics {
  width: number;
  lineHeight: number;
  fontSize: number;
}
let metrics: Metrics = { width: 680, lineHeight: 30, fontSize: 17 };

/// Sets the figures the estimates use from the editor as drawn.
export function measureMetrics(view: EditorView): void {
  const paragraph = view.dom.querySelector(":scope > p:not(.lazy-far)") as HTMLElement | null;
  const style = getComputedStyle(paragraph ?? view.dom);
  const fontSize = parseFloat(style.fontSize) || metrics.fontSize;
  const lineHeight = parseFloat(style.lineHeight) || fontSize * 1.75;
  const width = (paragraph ?? view.dom).clientWidth || metrics.width;
  metrics = { width, lineHeight, fontSize };
}

// Width of a text in ems: wide characters one, the rest about half.
function ems(text: string): number {
  let wide = 0;
  for (const ch of text) if (ch.charCodeAt(0) > 0x2e7f) wide++;
  return wide + (text.length - wide) * 0.55;
}

/// The expected height of a block that has not been drawn, in pixels.
export function estimateHeight(node: ProseNode, m: Metrics = metrics): number {
  const perLine = Math.max(8, m.width / m.fontSize);
  const gap = m.fontSize * 0.75;
  const lines = (text: string) => Math.max(1, Math.ceil(ems(text) / perLine));
  switch (node.type.name) {
    case "heading": {
      const scale = [2, 1.6, 1.35, 1.2, 1.1, 1][Math.min(5, (node.attrs.level ?? 1) - 1)];
      return Math.ceil(lines(node.textContent) * m.lineHeight * scale + gap * 2);
    }
    case "code_block":
      return Math.ceil((node.textContent.split("\n").length + 1) * m.fontSize * 1.5 + gap * 2);
    case "image-block":
      return 320;
    case "table":
      return Math.ceil(node.childCount * m.lineHeight * 1.4 + gap * 2);
    case "hr":
      return Math.ceil(gap * 3);
    default:
      break;
  }
  if (node.isTextblock) return Math.ceil(lines(node.textContent) * m.lineHeight + gap);
  // Lists, quotes and the like: the lines of each text block inside.
  let height = gap;
  node.descendants((child) => {
    if (child.isTextblock) {
      height += lines(child.textContent) * m.lineHeight;
      return false;
    }
    if (child.isLeaf) height += m.lineHeight;
    return true;
  });
  return Math.ceil(height);
}

const starts = new WeakMap<ProseNode, Int32Array>();

/// The position where each top-level block starts.
function blockStarts(doc: ProseNode): Int32Array {
  let found = starts.get(doc);
  if (found) return found;
  found = new Int32Array(doc.childCount + 1);
  let pos = 0;
  doc.forEach((child, _offset, i) => {
    found![i] = pos;
    pos += child.nodeSize;
  });
  found[doc.childCount] = pos;
  starts.set(doc, found);
  return found;
}

function farDecoration(doc: ProseNode, at: Int32Array, i: number): Decoration {
  const node = doc.child(i);
  const height = measured.get(node) ?? estimateHeight(node);
  return Decoration.node(at[i], at[i + 1], { class: "lazy-far", style: `contain-intrinsic-size: auto ${height}px` }, { lazyFar: true });
}

function farDecorations(doc: ProseNode, from: number, to: number, pinned: ReadonlySet<number>): Decoration[] {
  const at = blockStarts(doc);
  const decos: Decoration[] = [];
  for (let i = 0; i < doc.childCount; i++) if ((i < from || i >= to) && !pinned.has(i)) decos.push(farDecoration(doc, at, i));
  return decos;
}

/// The top-level blocks the selection needs live: those at its ends and
/// their neighbours.
function pinnedBlocks(doc: ProseNode, selection: Selection): Set<number> {
  const pinned = new Set<number>();
  const last = doc.childCount - 1;
  for (const pos of [selection.from, selection.to]) {
    const $pos = doc.resolve(pos);
    const index = $pos.depth > 0 ? $pos.index(0) : Math.min($pos.index(0), last);
    for (let i = Math.max(0, index - 1); i <= Math.min(last, index + 1); i++) pinned.add(i);
  }
  return pinned;
}

// Takes the far mark off the blocks in `indices`.
function liven(set: DecorationSet, doc: ProseNode, indices: Iterable<number>): DecorationSet {
  const at = blockStarts(doc);
  const gone: Decoration[] = [];
  for (const i of indices) {
    if (i < 0 || i >= doc.childCount) continue;
    gone.push(...set.find(at[i], at[i + 1], (spec) => spec.lazyFar && true).filter((d) => d.from === at[i]));
  }
  return gone.length ? set.remove(gone) : set;
}

const off: LazyState = { on: false, from: 0, to: 0, decorations: DecorationSet.empty };

function init(state: EditorState): LazyState {
  const { doc } = state;
  if (doc.childCount < lazyFromBlocks() || doc.childCount < 2) return off;
  const to = Math.min(doc.childCount, FIRST_LIVE);
  const pinned = pinnedBlocks(doc, state.selection);
  return { on: true, from: 0, to, decorations: DecorationSet.create(doc, farDecorations(doc, 0, to, pinned)) };
}

function apply(tr: Transaction, prev: LazyState, _old: EditorState, next: EditorState): LazyState {
  if (!prev.on) return prev;
  const meta = tr.getMeta(LAZY_KEY) as Meta | undefined;
  const { doc } = next;
  let { from, to, decorations } = prev;
  if (tr.docChanged) {
    decorations = decorations.map(tr.mapping, doc);
    // Blocks the change wrote anew are drawn live and marked far again
    // by the next look at the viewport.
    from = Math.min(from, doc.childCount);
    to = Math.min(to, doc.childCount);
  }
  if (meta) {
    const at = blockStarts(doc);
    const pinned = pinnedBlocks(doc, next.selection);
    const leaving: Decoration[] = [];
    const isLive = (i: number) => i >= meta.from && i < meta.to;
    const wasLive = (i: number) => i >= from && i < to;
    const entering: number[] = [];
    for (let i = Math.min(from, meta.from); i < Math.max(to, meta.to); i++) {
      if (wasLive(i) && !isLive(i) && !pinned.has(i)) leaving.push(farDecoration(doc, at, i));
      else if (!wasLive(i) && isLive(i)) entering.push(i);
    }
    decorations = liven(decorations, doc, entering);
    if (leaving.length) decorations = decorations.add(doc, leaving);
    from = meta.from;
    to = meta.to;
  }
  if (tr.docChanged || tr.selectionSet || meta) {
    const pinned = pinnedBlocks(doc, next.selection);
    // Blocks the selection held live and has left go far again.
    if (!tr.docChanged && tr.selectionSet) {
      const at = blockStarts(doc);
      const back: Decoration[] = [];
      for (const i of pinnedBlocks(doc, _old.selection))
        if ((i < from || i >= to) && !pinned.has(i) && !decorations.find(at[i], at[i + 1], (spec) => spec.lazyFar).some((d) => d.from === at[i]))
          back.push(farDecoration(doc, at, i));
      if (back.length) decorations = decorations.add(doc, back);
    }
    decorations = liven(decorations, doc, pinned);
  }
  if (decorations === prev.decorations && from === prev.from && to === prev.to) return prev;
  return { on: true, from, to, decorations };
}

function scrollerOf(element: HTMLElement): HTMLElement {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === "auto" || overflowY === "scroll") return at;
  }
  return document.scrollingElement as HTMLElement;
}

/// The index of the first block element whose bottom is below `y`.
function firstBelow(children: HTMLCollection, y: number): number {
  let lo = 0;
  let hi = children.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((children[mid] as HTMLElement).getBoundingClientRect().bottom < y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The top-level block index of a block element, or -1.
function blockIndexOf(view: EditorView, element: Element | undefined): number {
  if (!element) return -1;
  try {
    const pos = view.posAtDOM(element, 0);
    return view.state.doc.resolve(pos).index(0);
  } catch {
    return -1;
  }
}

/// The range of blocks between `top` and `bottom` (client coordinates).
function blocksBetween(view: EditorView, top: number, bottom: number): { from: number; to: number } {
  const children = view.dom.children;
  const first = Math.min(children.length - 1, firstBelow(children, top));
  const last = Math.min(children.length - 1, firstBelow(children, bottom));
  const from = Math.max(0, blockIndexOf(view, children[first]));
  const to = Math.max(from, blockIndexOf(view, children[last])) + 1;
  return { from, to: Math.min(to, view.state.doc.childCount) };
}

class LazyView {
  private frame = 0;
  private readonly scroller: HTMLElement;
  private readonly onScroll = () => this.schedule();
  private readonly resize: ResizeObserver;

  constructor(private readonly view: EditorView) {
    this.scroller = scrollerOf(view.dom);
    this.scroller.addEventListener("scroll", this.onScroll, { passive: true });
    this.resize = new ResizeObserver(() => {
      measureMetrics(view);
      this.schedule();
    });
    this.resize.observe(view.dom);
    if (LAZY_KEY.getState(view.state)?.on) measureMetrics(view);
    this.schedule();
  }

  update(): void {
    if (LAZY_KEY.getState(this.view.state)?.on) this.schedule();
  }

  private schedule(): void {
    if (this.frame || !LAZY_KEY.getState(this.view.state)?.on) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.look();
    });
  }

  /// Brings the blocks near the viewport live and sends those far past it
  /// back to boxes, noting the height of each as it goes.
  private look(): void {
    const { view } = this;
    const lazy = LAZY_KEY.getState(view.state);
    if (!lazy?.on || view.composing || !view.dom.isConnected) return;
    const box = this.scroller === document.scrollingElement ? { top: 0, bottom: window.innerHeight } : this.scroller.getBoundingClientRect();
    const screen = Math.max(200, box.bottom - box.top);
    const near = blocksBetween(view, box.top - LIVE_SCREENS * screen, box.bottom + LIVE_SCREENS * screen);
    const keep = blocksBetween(view, box.top - KEEP_SCREENS * screen, box.bottom + KEEP_SCREENS * screen);
    let { from, to } = near;
    const keptFrom = Math.max(lazy.from, keep.from);
    const keptTo = Math.min(lazy.to, keep.to);
    if (keptFrom < keptTo && keptFrom <= to && keptTo >= from) {
      from = Math.min(from, keptFrom);
      to = Math.max(to, keptTo);
    }
    if (from === lazy.from && to === lazy.to) return;
    // Heights of the blocks going far, while they are still laid out.
    const { doc } = view.state;
    const at = blockStarts(doc);
    let element = lazy.from < doc.childCount ? (view.nodeDOM(at[lazy.from]) as Element | null) : null;
    for (let i = lazy.from; i < lazy.to && i < doc.childCount && element; i++) {
      const node = doc.child(i);
      // Widgets between blocks are passed over.
      while (element && (element as { pmViewDesc?: { node?: ProseNode } }).pmViewDesc?.node !== node) element = element.nextElementSibling;
      if (!element) break;
      if ((i < from || i >= to) && !element.classList.contains("lazy-far")) measured.set(node, element.getBoundingClientRect().height);
      element = element.nextElementSibling;
    }
    view.dispatch(view.state.tr.setMeta(LAZY_KEY, { from, to } satisfies Meta).setMeta("addToHistory", false));
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.scroller.removeEventListener("scroll", this.onScroll);
    this.resize.disconnect();
  }
}

export const lazyBlocks = $prose(
  () =>
    new Plugin<LazyState>({
      key: LAZY_KEY,
      state: { init: (_config, state) => init(state), apply },
      props: {
        decorations: (state) => LAZY_KEY.getState(state)?.decorations ?? null,
        attributes: (state): Record<string, string> => (LAZY_KEY.getState(state)?.on ? { class: "lazy-blocks" } : {}),
        // The engine moves the caret to the first or last block it has
        // laid out; the start and end of the document are taken from the
        // model instead.
        handleKeyDown: (view, event) => {
          if (!LAZY_KEY.getState(view.state)?.on || !(event.ctrlKey || event.metaKey) || event.altKey) return false;
          if (event.key !== "Home" && event.key !== "End") return false;
          const { doc, selection } = view.state;
          const target = event.key === "Home" ? Selection.atStart(doc) : Selection.atEnd(doc);
          const next = event.shiftKey ? TextSelection.between(selection.$anchor, target.$head) : target;
          view.dispatch(view.state.tr.setSelection(next).scrollIntoView());
          return true;
        },
      },
      view: (view) => new LazyView(view),
    }),
);
