/// Long documents keep only the blocks near the viewport live. The document
/// stays one ProseMirror document (one history, one selection, one
/// Markdown output) with every block in the page, but in a long one only the
/// top-level blocks marked `lazy-live` are laid out and painted. Every run of
/// blocks between live ones is drawn as a single empty box of the run's
/// height: its first block, marked `lazy-run`, stands in for the whole run
/// (`content-visibility: hidden` and the run's height), and the rest of the
/// run, marked `lazy-gone`, is not drawn at all (editor.css). A block the
/// editor has just drawn has no mark and is drawn until it is given one. So the engine lays out, paints and
/// hit tests a few boxes for the far part of a book, however long, instead of
/// one box (and one paint layer) per block, each of which it went through on
/// every key.
///
/// A block's height (from its top to the next block's top) is the one
/// measured when it was last live, or, before it has been seen, estimated
/// from its text. A block comes live when it is within `LIVE_SCREENS`
/// screens of the viewport and goes back to its run once it is more than
/// `KEEP_SCREENS` away; the blocks holding the selection's ends (and their
/// neighbours, for the arrow keys) are always live, from before the editor
/// puts the page's selection there on.
///
/// The marks are set on the editor's elements directly, not as decorations:
/// the editor looks through all of a node's decorations for each of its
/// children on every update, which for thousands of top-level blocks cost
/// seconds. What is on screen is kept in place when blocks above it change
/// from their expected to their real heights.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { Decoration, DecorationSet, type EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";

import { GONE_CLASS, LIVE_AT_OPENING, STAND_IN_CLASS, WAKE } from "./stand-ins";
import { heightOf, marginsOf, measureMetrics, noteMeasured } from "./block-heights";
import { blockAtOffset, mergeSpans, runsBetween, type Span } from "./block-spans";
import { NotedChanges } from "./changed-ranges";

/// Documents with at least this many top-level blocks are drawn lazily.
export const LAZY_FROM_BLOCKS = 1500;
/// Blocks within this many screens of the viewport are live.
export const LIVE_SCREENS = 2;
/// Live blocks further than this many screens go far again.
export const KEEP_SCREENS = 4;
/// Blocks live when a document opens, before anything is measured.
const FIRST_LIVE = LIVE_AT_OPENING;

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

/// The top-level blocks the selection needs live: those at its ends and
/// their neighbours.
function pinnedBlocks(doc: ProseNode, selection: Selection): Span[] {
  const last = doc.childCount - 1;
  return [selection.from, selection.to].map((pos) => {
    const index = Math.min(doc.resolve(pos).index(0), last);
    return { from: Math.max(0, index - 1), to: Math.min(last, index + 1) + 1 };
  });
}

function scrollerOf(element: HTMLElement): HTMLElement {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === "auto" || overflowY === "scroll") return at;
  }
  return (document.scrollingElement ?? document.documentElement) as HTMLElement;
}

type ViewDescLike = { node?: ProseNode; dom: Node };

/// The element of each top-level block, in order, from the editor's own
/// list of what it drew (widgets between blocks left out).
function blockElements(view: EditorView): HTMLElement[] | null {
  const descs = (view as unknown as { docView?: { children?: ViewDescLike[] } }).docView?.children;
  if (!descs) return null;
  const elements: HTMLElement[] = [];
  for (const desc of descs) if (desc.node) elements.push(desc.dom as HTMLElement);
  return elements.length === view.state.doc.childCount ? elements : null;
}

/// The part each top-level block element plays: drawn, standing for its run
/// of far blocks, or not drawn. An element without any (one the editor has
/// just drawn) is drawn as it is until its part is set.
const PARTS = ["lazy-live", "lazy-run", GONE_CLASS] as const;

/// One thing the engine draws for the blocks: a live block or a run's box.
interface Shown {
  from: number;
  to: number;
  element: HTMLElement;
}

const isStandIn = (element: HTMLElement | undefined): boolean => !!element?.classList.contains(STAND_IN_CLASS);

const views = new WeakMap<EditorView, LazyView>();

/// The event a part of the page outside the editor sends from one of the
/// editor's elements (a heading the outline jumps to) to have its block
/// drawn before it measures or scrolls to it.
export const BRING_LIVE_EVENT = "quillbox-bring-live";

/// The event the outline sends to the editor's surface, with the index of a
/// heading among those of levels one to four, to have it drawn and scrolled
/// to the top (far headings in a long document may not have been made). The
/// editor takes it (`preventDefault`) when it did so.
export const BRING_HEADING_EVENT = "quillbox-bring-heading";

/// Makes the block holding `pos` live at once, with the page laid out
/// around it as it will be, so that it can be measured and scrolled to. It
/// goes back to its run once it is far from the viewport.
export function bringLive(view: EditorView, pos: number): void {
  views.get(view)?.bringLive(pos);
}

/// The range of document positions of the top-level blocks on screen, in a
/// long document drawn lazily (null otherwise, or when none are).
export function positionsOnScreen(view: EditorView): { from: number; to: number } | null {
  return views.get(view)?.positionsOnScreen() ?? null;
}

class LazyView {
  private frame = 0;
  /// The element the editor scrolls in, found when first needed: looking
  /// for it styles the page, which must not happen while a book's elements
  /// have no parts yet.
  private scrollerFound: HTMLElement | null = null;
  private get scroller(): HTMLElement {
    return (this.scrollerFound ??= scrollerOf(this.view.dom));
  }
  /// Scrolling anywhere around the editor (scroll events do not bubble, so
  /// they are caught on their way down).
  private readonly onScroll = (event: Event) => {
    const target = event.target;
    if (target === document || (target instanceof Node && target.contains(this.view.dom))) this.schedule();
  };
  private readonly onBringHeading = (event: Event) => {
    const index = (event as CustomEvent<number>).detail;
    if (typeof index === "number" && this.showHeading(index)) event.preventDefault();
  };
  private readonly onBringLive = (event: Event) => {
    if (!(event.target instanceof Node) || event.target === this.view.dom) return;
    try {
      this.bringLive(this.view.posAtDOM(event.target, 0));
    } catch {
      // Not in the editor's text.
    }
  };
  private resize: ResizeObserver | null = null;
  /// The document the blocks below were taken for.
  private doc: ProseNode | null = null;
  private elements: HTMLElement[] = [];
  /// Where each block's top is expected, from the first block's, by the
  /// blocks' heights (one more than the blocks: the last is the end).
  private tops = new Float64Array(1);
  /// The blocks live: the elements, which the editor keeps while their
  /// blocks are unchanged.
  private live = new Set<HTMLElement>();
  /// The same, as sorted spans of block indices.
  private spans: Span[] = [];
  /// The elements standing in for runs, with the height set on each.
  private heads = new Map<HTMLElement, number>();
  /// Every element sorted into live or far so far.
  private seen = new WeakSet<HTMLElement>();
  /// Elements the editor drew since the marks were last set.
  private fresh: HTMLElement[] = [];
  /// What the engine draws now, in order.
  private shown: Shown[] = [];
  private measuredPage = false;
  /// The changes made since the blocks were taken.
  private readonly changes = new NotedChanges();
  /// Stand-ins to wake (blocks not made yet, `stand-ins.ts`), by index
  /// in `doc`, and the decorations that wake them, once made for a state.
  private toWake: { doc: ProseNode; indices: number[] } | null = null;
  private waking: { state: EditorState; set: DecorationSet } | null = null;

  constructor(private readonly view: EditorView) {
    if (!this.on) return;
    views.set(view, this);
    document.addEventListener("scroll", this.onScroll, { capture: true, passive: true });
    view.dom.addEventListener(BRING_LIVE_EVENT, this.onBringLive);
    view.dom.addEventListener(BRING_HEADING_EVENT, this.onBringHeading);
    // The editor's height changes with every block that comes live; only a
    // change of the text's width or size makes the heights be taken again.
    this.resize = new ResizeObserver(() => {
      if (measureMetrics(view)) this.doc = null;
      this.schedule();
    });
    this.resize.observe(view.dom);
    // The first blocks are live for the first frame. Nothing is measured
    // yet: the page has not styled the book, and asking for any element's
    // style now would style every element of it (half a second in a book).
    if (this.takeBlocks()) {
      this.arrange([{ from: 0, to: Math.min(FIRST_LIVE, this.elements.length) }], false);
    }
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
      if (this.takeBlocks()) this.arrange(pinnedBlocks(state.doc, state.selection));
    }
    this.schedule();
  }

  /// Called with each new state before the editor draws it and puts the
  /// page's selection in it: the blocks the new selection lies in, when
  /// the editor keeps their elements, are drawn first. The engine, given a
  /// selection in a block not drawn, walks every element after it looking
  /// for one that is, which in a book took seconds.
  beforeDraw(state: EditorState): void {
    const old = this.doc;
    if (!this.on || !old || old.childCount !== this.elements.length) return;
    const { doc } = state;
    const indices = pinnedBlocks(doc, state.selection).flatMap(({ from, to }) => Array.from({ length: to - from }, (_, k) => from + k));
    let map = (i: number): number => i;
    if (doc !== old) {
      // Blocks before the first change and after the last keep their
      // elements; those between are drawn anew (and drawn at once).
      const changed = this.changes.since(old, doc);
      if (!changed) return;
      const $start = doc.resolve(changed.from);
      const before = $start.index(0);
      const $end = doc.resolve(Math.max(changed.to, changed.from));
      const after = $end.index(0) + ($end.depth > 0 ? 1 : 0);
      const shift = old.childCount - doc.childCount;
      map = (i) => (i < before ? i : i >= after ? i + shift : -1);
    }
    const wanted = indices.map(map).filter((i) => i >= 0 && i < this.elements.length && !this.live.has(this.elements[i]));
    if (wanted.length) this.arrange(wanted.map((i) => ({ from: i, to: i + 1 })));
    // Those still standing in are woken by this very drawing.
    const asleep = indices.filter((i) => {
      const j = map(i);
      return j >= 0 && j < this.elements.length && isStandIn(this.elements[j]);
    });
    if (asleep.length) this.toWake = { doc, indices: asleep };
  }

  /// The decorations that wake the stand-ins noted to wake, for `state`.
  wakeDecorations(state: EditorState): DecorationSet | null {
    if (this.waking?.state === state) return this.waking.set;
    if (this.waking) {
      // The woken blocks lose their decoration: a view that redraws itself
      // for that gets new elements, taken again.
      this.waking = null;
      this.doc = null;
      this.schedule();
    }
    const wake = this.toWake;
    if (!wake || wake.doc !== state.doc) return null;
    const { doc } = state;
    const $start = doc.resolve(0);
    const decorations = [...new Set(wake.indices)]
      .filter((i) => i >= 0 && i < doc.childCount)
      .map((i) => {
        const from = $start.posAtIndex(i, 0);
        return Decoration.node(from, from + doc.child(i).nodeSize, {}, { [WAKE]: true });
      });
    const set = DecorationSet.create(doc, decorations);
    this.toWake = null;
    this.waking = { state, set };
    // The woken blocks get new elements: the blocks are taken again.
    this.doc = null;
    return set;
  }

  /// Wakes, now, the stand-ins among the blocks made live (outside the
  /// editor's drawing: the editor draws them anew), and gives the blocks
  /// their parts again. False when there were none.
  private wakeLive(): boolean {
    const asleep: number[] = [];
    for (const s of this.spans) for (let i = s.from; i < s.to; i++) if (isStandIn(this.elements[i])) asleep.push(i);
    if (!asleep.length || !this.doc) return false;
    const wanted = this.spans;
    // What the page did since the editor last looked (a PageDown moves the
    // caret before the editor reads it) is read first: a state drawn now
    // with the selection the editor still holds would put the caret back.
    (this.view as unknown as { domObserver?: { flush(): void } }).domObserver?.flush();
    if (this.view.state.doc !== this.doc) return false;
    this.toWake = { doc: this.doc, indices: asleep };
    this.view.dispatch(this.view.state.tr.setMeta(LAZY_KEY, "wake").setMeta("addToHistory", false));
    if (this.takeBlocks()) this.arrange(wanted);
    return true;
  }

  /// Notes where each change to the document falls, from the document
  /// the blocks were last taken for on.
  noteChange(tr: Transaction): void {
    this.changes.note(tr, this.doc);
  }

  bringLive(pos: number): void {
    const { doc } = this.view.state;
    if (!this.takeBlocks() || doc.childCount === 0) return;
    const index = Math.min(doc.resolve(Math.max(0, Math.min(pos, doc.content.size))).index(0), doc.childCount - 1);
    this.arrange([{ from: index, to: index + 1 }]);
    this.wakeLive();
  }

  /// Draws the heading that is the `index`th of those of levels one to four
  /// (in the document's order) and scrolls it to the top; false when there
  /// is none.
  showHeading(index: number): boolean {
    const { doc } = this.view.state;
    let pos = -1;
    let seen = 0;
    doc.descendants((node, at) => {
      if (pos >= 0) return false;
      if (node.type.name === "heading" && (node.attrs.level ?? 1) <= 4 && seen++ === index) pos = at;
      return pos < 0 && !node.isTextblock;
    });
    if (pos < 0) return false;
    this.bringLive(pos);
    const element = this.view.nodeDOM(pos);
    if (!(element instanceof HTMLElement)) return false;
    element.scrollIntoView({ block: "start" });
    return true;
  }

  positionsOnScreen(): { from: number; to: number } | null {
    if (!this.takeBlocks() || this.elements.length === 0) return null;
    const box = this.viewport();
    const top = Math.max(box.top, this.view.dom.getBoundingClientRect().top);
    const from = this.blockAt(top);
    const to = this.blockAt(box.bottom);
    const { doc } = this.view.state;
    const $start = doc.resolve(0);
    return { from: $start.posAtIndex(from, 0), to: $start.posAtIndex(Math.max(from, to), 0) };
  }

  /// Takes the blocks of the editor's current document, once per document.
  /// False when the editor's drawing does not match the document (it is
  /// then left as it is until the next update).
  private takeBlocks(): boolean {
    const { doc } = this.view.state;
    // The same document, drawn with the same elements: the editor can also
    // draw a block anew without a change to it (a view that redraws itself
    // when its decorations change, as the kit's table does), and a live one
    // must then get its part.
    if (this.doc === doc && this.allLiveDrawn()) return true;
    const elements = blockElements(this.view);
    if (!elements) return false;
    const old = this.doc;
    const oldElements = this.elements;
    const n = elements.length;
    const oldN = old ? oldElements.length : 0;
    // The blocks before the change and after it are the same blocks with the
    // same elements: their heights and parts are carried over, and only
    // those between are looked at (a key costs what it changed).
    let before = 0;
    let tail = 0;
    if (old && old.childCount === oldN) {
      const most = Math.min(n, oldN);
      while (before < most && elements[before] === oldElements[before] && doc.child(before) === old.child(before)) before++;
      while (tail < most - before && elements[n - 1 - tail] === oldElements[oldN - 1 - tail] && doc.child(n - 1 - tail) === old.child(oldN - 1 - tail)) tail++;
    }
    const tops = new Float64Array(n + 1);
    tops.set(this.tops.subarray(0, before + 1));
    for (let i = before; i < n - tail; i++) tops[i + 1] = tops[i] + heightOf(doc.child(i));
    const shift = tops[n - tail] - (old ? this.tops[oldN - tail] : 0);
    for (let i = n - tail + 1; i <= n; i++) tops[i] = this.tops[i - n + oldN] + shift;
    // Elements the editor dropped are forgotten; one it drew anew is live
    // beside a live block, so a paragraph split or pasted among live ones
    // is drawn.
    const spans: Span[] = [];
    for (const s of this.spans) if (s.from < before) spans.push({ from: s.from, to: Math.min(s.to, before) });
    const oldLive = (j: number) => this.spans.some((s) => j >= s.from && j < s.to);
    let previousLive = before > 0 && oldLive(before - 1);
    for (let i = before; i < n - tail; i++) {
      const element = elements[i];
      let isLive = this.live.has(element);
      if (!this.seen.has(element)) {
        this.seen.add(element);
        this.fresh.push(element);
        const next = i + 1 < n - tail ? this.live.has(elements[i + 1]) : i + 1 < n && oldLive(i + 1 - n + oldN);
        isLive = previousLive || next;
      }
      if (isLive) spans.push({ from: i, to: i + 1 });
      previousLive = isLive;
    }
    for (const s of tail > 0 ? this.spans : []) {
      const from = Math.max(s.from, oldN - tail) - oldN + n;
      const to = s.to - oldN + n;
      if (from < to) spans.push({ from, to });
    }
    const merged = mergeSpans(spans);
    const live = new Set<HTMLElement>();
    for (const s of merged) for (let i = s.from; i < s.to; i++) live.add(elements[i]);
    for (const head of this.heads.keys()) if (head.parentNode !== this.view.dom) this.heads.delete(head);
    this.doc = doc;
    this.elements = elements;
    this.tops = tops;
    this.live = live;
    this.spans = merged;
    return true;
  }

  private allLiveDrawn(): boolean {
    for (const element of this.live) if (!element.isConnected) return false;
    return true;
  }

  /// Sets the marks so that the live blocks, and those of `extra`, are
  /// drawn, and every run between them is one box of the run's height. The
  /// gaps between blocks are read from the page when `measure`d; otherwise a
  /// run's box has its whole height until they are (the next frame).
  private arrange(extra: Span[] = [], measure = true): void {
    const { elements, tops } = this;
    const count = elements.length;
    const live = mergeSpans([...this.spans, ...extra].map((s) => ({ from: Math.max(0, s.from), to: Math.min(count, s.to) })));
    const runs = runsBetween(live, count);
    const nowLive = new Set<HTMLElement>();
    for (const s of live) for (let i = s.from; i < s.to; i++) nowLive.add(elements[i]);
    // A run's box keeps the margin above its first block, and the larger of
    // that block's lower margin and the next block's upper one below it:
    // the box is the run's height less that gap.
    const heads = new Map<HTMLElement, number>();
    for (const run of runs) {
      const head = elements[run.from];
      const after = elements[run.to];
      const gap = measure ? Math.max(marginsOf(head).bottom, after ? marginsOf(after).top : 0) : 0;
      heads.set(head, Math.max(0, Math.round(tops[run.to] - tops[run.from] - gap)));
    }
    // Only the elements whose part changes are written to: those live or
    // standing for a run before or after, and those the editor drew anew.
    const touched = new Set<HTMLElement>([...this.live, ...this.heads.keys(), ...this.fresh, ...nowLive, ...heads.keys()]);
    this.quietly(() => {
      for (const element of touched) {
        const height = heads.get(element);
        const part = nowLive.has(element) ? "lazy-live" : height !== undefined ? "lazy-run" : "lazy-gone";
        for (const other of PARTS) if (other !== part && element.classList.contains(other)) element.classList.remove(other);
        if (!element.classList.contains(part)) element.classList.add(part);
        if (height === undefined) {
          if (this.heads.has(element)) element.style.removeProperty("contain-intrinsic-height");
        } else if (this.heads.get(element) !== height || !element.style.getPropertyValue("contain-intrinsic-height")) {
          element.style.setProperty("contain-intrinsic-height", `${height}px`);
        }
      }
    });
    this.fresh = [];
    this.live = nowLive;
    this.spans = live;
    this.heads = heads;
    const shown: Shown[] = [];
    let r = 0;
    for (const s of live) {
      while (r < runs.length && runs[r].from < s.from) shown.push({ ...runs[r], element: elements[runs[r++].from] });
      for (let i = s.from; i < s.to; i++) shown.push({ from: i, to: i + 1, element: elements[i] });
    }
    while (r < runs.length) shown.push({ ...runs[r], element: elements[runs[r++].from] });
    this.shown = shown;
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

  private schedule(): void {
    if (this.frame || !this.on) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.look();
    });
  }

  private viewport(): { top: number; bottom: number } {
    return this.scroller === (document.scrollingElement ?? document.documentElement) ? { top: 0, bottom: window.innerHeight } : this.scroller.getBoundingClientRect();
  }

  /// The index of the block at `y` (client coordinates): a live block's
  /// box, or, inside a run's box, the block expected there.
  private blockAt(y: number): number {
    const { shown } = this;
    if (shown.length === 0) return 0;
    let lo = 0;
    let hi = shown.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (shown[mid].element.getBoundingClientRect().bottom < y) lo = mid + 1;
      else hi = mid;
    }
    const at = shown[lo];
    if (at.to - at.from === 1) return at.from;
    const box = at.element.getBoundingClientRect();
    return blockAtOffset(this.tops, at.from, at.to, Math.max(0, y - box.top));
  }

  /// Where block `index`'s top is drawn now (client coordinates).
  private topOf(index: number): number {
    const element = this.elements[index];
    if (this.live.has(element) || this.heads.has(element)) return element.getBoundingClientRect().top;
    // Inside a run: the run's box and the heights before it in the run.
    let head = index;
    while (head > 0 && !this.heads.has(this.elements[head])) head--;
    return this.elements[head].getBoundingClientRect().top + this.tops[index] - this.tops[head];
  }

  /// Brings the blocks near the viewport live and sends those far past it
  /// back to their runs, noting the height of each as it goes.
  private look(): void {
    const { view } = this;
    if (!this.on || view.composing || !view.dom.isConnected) return;
    if (!this.takeBlocks()) return;
    // The marks are set for this document before anything is measured.
    this.arrange();
    if (!this.measuredPage) {
      this.measuredPage = true;
      // Estimates for the page's real figures, from the next frame on.
      if (measureMetrics(view)) {
        this.doc = null;
        this.schedule();
      }
    }
    const box = this.viewport();
    const screen = Math.max(200, box.bottom - box.top);
    const span = (screens: number): Span => ({ from: this.blockAt(box.top - screens * screen), to: this.blockAt(box.bottom + screens * screen) + 1 });
    const near = span(LIVE_SCREENS);
    const keep = span(KEEP_SCREENS);
    // Live blocks still within keeping distance stay, when they touch the
    // near ones.
    const spans: Span[] = [near, ...pinnedBlocks(view.state.doc, view.state.selection)];
    for (const s of this.spans) {
      const kept = { from: Math.max(s.from, keep.from), to: Math.min(s.to, keep.to) };
      if (kept.from < kept.to && kept.from <= near.to && kept.to >= near.from) spans.push(kept);
    }
    const wanted = mergeSpans(spans);
    if (wanted.length === this.spans.length && wanted.every((s, k) => s.from === this.spans[k].from && s.to === this.spans[k].to)) return;
    const wants = (i: number) => wanted.some((s) => i >= s.from && i < s.to);
    // The block at the top of the view stays where it is while the blocks
    // above it change from their expected to their real heights.
    const anchor = this.blockAt(box.top);
    const anchorTop = this.topOf(anchor);
    // Heights of the live blocks going far, read before anything is written.
    const { doc } = view.state;
    // How much each block measured anew differs from the height it had.
    const changes = new Map<number, number>();
    for (const s of this.spans) {
      for (let i = s.from; i < s.to; i++) {
        if (wants(i)) continue;
        const element = this.elements[i];
        const height = element.getBoundingClientRect().height;
        if (height <= 0) continue;
        const next = this.elements[i + 1];
        const gap = Math.max(marginsOf(element).bottom, next ? marginsOf(next).top : 0);
        const node = doc.child(i);
        const was = this.tops[i + 1] - this.tops[i];
        noteMeasured(node, height + gap);
        if (Math.abs(height + gap - was) > 0.01) changes.set(i, height + gap - was);
      }
    }
    if (changes.size) {
      const first = Math.min(...changes.keys());
      let shift = 0;
      for (let i = first; i < this.elements.length; i++) {
        shift += changes.get(i) ?? 0;
        this.tops[i + 1] += shift;
      }
    }
    this.spans = [];
    this.arrange(wanted);
    this.wakeLive();
    const moved = this.topOf(anchor) - anchorTop;
    if (Math.abs(moved) >= 1) this.scroller.scrollTop += moved;
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    document.removeEventListener("scroll", this.onScroll, { capture: true });
    this.view.dom.removeEventListener(BRING_LIVE_EVENT, this.onBringLive);
    this.view.dom.removeEventListener(BRING_HEADING_EVENT, this.onBringHeading);
    this.resize?.disconnect();
    views.delete(this.view);
  }
}
export const lazyBlocks = $prose(
  () => {
    let lazy: LazyView | null = null;
    return new Plugin<LazyState>({
      key: LAZY_KEY,
      state: {
        init: (_config, state) => ({ on: state.doc.childCount >= Math.max(2, lazyFromBlocks()) }),
        apply: (tr, prev) => {
          if (prev.on) lazy?.noteChange(tr);
          return prev;
        },
      },
      props: {
        // Not decorations: the editor asks for them with each new state
        // before drawing it, which is when the selection's blocks must be
        // made drawn.
        decorations: (state) => {
          lazy?.beforeDraw(state);
          return lazy?.wakeDecorations(state) ?? null;
        },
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
      view: (view) => (lazy = new LazyView(view)),
    });
  },
);
