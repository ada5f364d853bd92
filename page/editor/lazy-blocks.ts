/// Long documents keep only the blocks near the viewport live. The document
/// stays one ProseMirror document (one history, one selection, one
/// Markdown output) with every block in the page, but in a long one only the
/// top-level blocks marked `lazy-live` are laid out and painted; the engine
/// draws every other one as a box of the block's height without looking
/// inside (`content-visibility: hidden`, editor.css). The height is the one
/// measured when the block was last live, or, before it has been seen,
/// estimated from its text. A block comes live when it is within
/// `LIVE_SCREENS` screens of the viewport and goes back to a box once it is
/// more than `KEEP_SCREENS` away; the blocks holding the selection's ends
/// (and their neighbours, for the arrow keys) are always live.
///
/// The marks are set on the editor's elements directly, not as decorations:
/// the editor looks through all of a node's decorations for each of its
/// children on every update, which for thousands of top-level blocks cost
/// seconds. The engine's scroll anchoring keeps what is on screen in place
/// when a block above it changes from its estimate to its real height.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { Plugin, PluginKey, Selection, TextSelection, type EditorState } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";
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
}

// Measured heights, by block. Blocks are immutable, so a height stays true
// for as long as the block is in the document unchanged.
const measured = new WeakMap<ProseNode, number>();

// How a block's text is expected to lay out, taken from the page once.
interface Metrics {
  width: number;
  lineHeight: number;
  fontSize: number;
}
let metrics: Metrics = { width: 500, lineHeight: 34, fontSize: 18 };

/// Sets the figures the estimates use from the editor as drawn.
export function measureMetrics(view: EditorView): void {
  const paragraph = (view.dom.querySelector(":scope > p.lazy-live") ?? view.dom.querySelector(":scope > p")) as HTMLElement | null;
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

/// The top-level blocks the selection needs live: those at its ends and
/// their neighbours.
function pinnedBlocks(doc: ProseNode, selection: Selection): Set<number> {
  const pinned = new Set<number>();
  const last = doc.childCount - 1;
  for (const pos of [selection.from, selection.to]) {
    const index = Math.min(doc.resolve(pos).index(0), last);
    for (let i = Math.max(0, index - 1); i <= Math.min(last, index + 1); i++) pinned.add(i);
  }
  return pinned;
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

type Element_ = Element & { pmViewDesc?: { node?: ProseNode } };

class LazyView {
  private frame = 0;
  private readonly scroller: HTMLElement;
  private readonly onScroll = () => this.schedule();
  private resize: ResizeObserver | null = null;
  /// The live range of top-level block indices, `to` exclusive.
  private from = 0;
  private to = 0;
  /// The document the marks were last set for.
  private doc: ProseNode | null = null;
  private measuredPage = false;

  constructor(private readonly view: EditorView) {
    this.scroller = scrollerOf(view.dom);
    if (!this.on) return;
    this.scroller.addEventListener("scroll", this.onScroll, { passive: true });
    this.resize = new ResizeObserver(() => {
      measureMetrics(view);
      this.schedule();
    });
    this.resize.observe(view.dom);
    // Every block is a box until it is found near the viewport; the first
    // ones are live for the first frame.
    this.to = Math.min(view.state.doc.childCount, FIRST_LIVE);
    this.estimate(view.state.doc, 0, view.state.doc.childCount);
    this.quietly(() => this.walk(view.state.doc, 0, this.to, (element) => element.classList.add("lazy-live")));
    this.doc = view.state.doc;
    this.schedule();
  }

  private get on(): boolean {
    return !!LAZY_KEY.getState(this.view.state)?.on;
  }

  update(view: EditorView, previous: EditorState): void {
    if (!this.on) return;
    // The blocks the selection is in are drawn at once, before the view
    // scrolls to it.
    const { state } = view;
    if (!state.selection.eq(previous.selection) || state.doc !== previous.doc) {
      const at = blockStarts(state.doc);
      for (const i of pinnedBlocks(state.doc, state.selection)) {
        const element = view.nodeDOM(at[i]) as Element | null;
        if (element && !element.classList.contains("lazy-live")) this.quietly(() => element.classList.add("lazy-live"));
      }
    }
    this.schedule();
  }

  /// Changes the editor's elements without the editor taking the change
  /// for the author's.
  private quietly(change: () => void): void {
    const observer = (this.view as unknown as { domObserver?: { stop(): void; start(): void } }).domObserver;
    observer?.stop();
    try {
      change();
    } finally {
      observer?.start();
    }
  }

  /// Calls `each` with the element of every block from `from` to `to`.
  private walk(doc: ProseNode, from: number, to: number, each: (element: HTMLElement, node: ProseNode, index: number) => void): void {
    to = Math.min(to, doc.childCount);
    if (from >= to) return;
    let element = this.view.nodeDOM(blockStarts(doc)[from]) as Element_ | null;
    for (let i = from; i < to && element; i++) {
      const node = doc.child(i);
      // Widgets between blocks are passed over.
      while (element && element.pmViewDesc?.node !== node) element = element.nextElementSibling as Element_ | null;
      if (!element) return;
      each(element as unknown as HTMLElement, node, i);
      element = element.nextElementSibling as Element_ | null;
    }
  }

  /// Gives the blocks from `from` to `to` the height they are expected to
  /// have while they are boxes: the one measured when last live, or an
  /// estimate from their text.
  private estimate(doc: ProseNode, from: number, to: number): void {
    const sized: [HTMLElement, number][] = [];
    this.walk(doc, from, to, (element, node) => sized.push([element, measured.get(node) ?? estimateHeight(node)]));
    this.quietly(() => {
      for (const [element, height] of sized) element.style.containIntrinsicSize = `auto ${height}px`;
    });
  }

  private schedule(): void {
    if (this.frame || !this.on) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.look();
    });
  }

  /// Brings the blocks near the viewport live and sends those far past it
  /// back to boxes, noting the height of each as it goes.
  private look(): void {
    const { view } = this;
    if (!this.on || view.composing || !view.dom.isConnected) return;
    const { doc } = view.state;
    const box = this.scroller === document.scrollingElement ? { top: 0, bottom: window.innerHeight } : this.scroller.getBoundingClientRect();
    const screen = Math.max(200, box.bottom - box.top);
    const near = blocksBetween(view, box.top - LIVE_SCREENS * screen, box.bottom + LIVE_SCREENS * screen);
    const keep = blocksBetween(view, box.top - KEEP_SCREENS * screen, box.bottom + KEEP_SCREENS * screen);
    let { from, to } = near;
    const keptFrom = Math.max(this.from, keep.from);
    const keptTo = Math.min(this.to, keep.to);
    if (keptFrom < keptTo && keptFrom <= to && keptTo >= from) {
      from = Math.min(from, keptFrom);
      to = Math.max(to, keptTo);
    }
    const pinned = pinnedBlocks(doc, view.state.selection);
    // Blocks a change wrote anew are live; those outside the range go far.
    let changed: [number, number] | null = null;
    if (this.doc !== doc) {
      const old = this.doc;
      const start = old ? doc.content.findDiffStart(old.content) : 0;
      if (start !== null && start !== undefined) {
        const end = old ? doc.content.findDiffEnd(old.content) : null;
        changed = [doc.resolve(Math.min(start, doc.content.size)).index(0), end ? doc.resolve(Math.min(end.a, doc.content.size)).index(0) + 1 : doc.childCount];
      }
      this.doc = doc;
    }
    // Heights of the live blocks going far, read before anything is written.
    const leaving: [HTMLElement, number][] = [];
    this.walk(doc, this.from, this.to, (element, node, i) => {
      if ((i < from || i >= to) && !pinned.has(i) && element.classList.contains("lazy-live")) {
        const height = element.getBoundingClientRect().height;
        if (height > 0) measured.set(node, height);
        leaving.push([element, measured.get(node) ?? estimateHeight(node)]);
      }
    });
    // Blocks drawn anew by the editor come without the mark.
    const entering: HTMLElement[] = [];
    this.walk(doc, from, to, (element) => {
      if (!element.classList.contains("lazy-live")) entering.push(element);
    });
    this.from = from;
    this.to = to;
    // The block at the top of the view stays where it is while the blocks
    // above it change from their expected to their real heights (the
    // engine's own scroll anchoring lets go when the anchor itself changes).
    const children = view.dom.children;
    const anchor = children[Math.min(children.length - 1, firstBelow(children, box.top))] as HTMLElement | undefined;
    const anchorTop = anchor?.getBoundingClientRect().top ?? 0;
    this.quietly(() => {
      for (const [element, height] of leaving) {
        element.style.containIntrinsicSize = `auto ${height}px`;
        element.classList.remove("lazy-live");
      }
      for (const element of entering) element.classList.add("lazy-live");
    });
    const moved = anchor ? anchor.getBoundingClientRect().top - anchorTop : 0;
    if (Math.abs(moved) >= 1) this.scroller.scrollTop += moved;
    if (changed) this.estimate(doc, changed[0], changed[1]);
    if (!this.measuredPage) {
      this.measuredPage = true;
      measureMetrics(view);
    }
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.scroller?.removeEventListener("scroll", this.onScroll);
    this.resize?.disconnect();
  }
}

export const lazyBlocks = $prose(
  () =>
    new Plugin<LazyState>({
      key: LAZY_KEY,
      state: { init: (_config, state) => ({ on: state.doc.childCount >= Math.max(2, lazyFromBlocks()) }), apply: (_tr, prev) => prev },
      props: {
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
