/// The find plug-in of the editor: the matches of the find bar's query,
/// drawn as decorations (the document itself is never touched by a
/// search), and the session the find bar drives: search, move through the
/// matches, replace one or all, close with the caret on the current match.
///
/// While the author types with the bar open, the matches move with the
/// text at once and are searched again after a short pause, so typing in a
/// long document costs no search per key. Every match is counted from the
/// document model, but only those in and around the part of the document
/// on screen are drawn (and the current one wherever it is): drawing all
/// of a common character's thousands of matches in a long document held
/// the page for seconds.
///
/// In a long document a search comes in two steps. The keystroke itself
/// searches only the blocks around the screen and the way from the caret to
/// the first match after it, and draws them; the rest of the document is
/// counted after that frame, a slice at a time between the page's other
/// work, and the bar says where the current match stands once all are
/// counted. Anything that needs every match (moving on, replacing) counts
/// the rest at once first.

import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { closeHistory } from "@milkdown/kit/prose/history";
import { Decoration, DecorationSet, type EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";
import { replacementFor, type CompiledQuery } from "./core";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { blockStarts, MostMatches, replaceAll, replaceText, searchBlock, searchDoc, type DocMatch } from "./in-doc";
import { bringLive, positionsOnScreen } from "../lazy-blocks";

export const FIND_KEY = "quillbox-find";
const key = new PluginKey<FindState>(FIND_KEY);

/// Performance measures: the search a keystroke waits for, its
/// transaction with the editor's update, and the counting of the rest of
/// the document (from its start to its end, pauses included).
export const SearchMeasure = "quillbox-find-search";
export const UpdateMeasure = "quillbox-find-update";
export const CountMeasure = "quillbox-find-count";

/// Documents up to this size are searched whole at once.
export const SearchWholeUpTo = 20_000;
/// The longest slice of counting before the page gets a turn.
const CountSliceMs = 8;

/// The pause in typing after which an open search looks again.
export const ResearchPauseMs = 150;

export interface FindState {
  query: CompiledQuery | null;
  matches: readonly DocMatch[];
  /// Index of the current match, -1 without one.
  current: number;
  /// The document changed since the last search; the matches were moved
  /// with it and will be searched again.
  stale: boolean;
  /// Only the matches around the screen and the current one are known yet;
  /// the rest of the document is being counted.
  counting: boolean;
  /// The part of the document whose matches are drawn.
  drawn: Range;
  decorations: DecorationSet;
}

export interface Range {
  from: number;
  to: number;
}

type Meta =
  | { kind: "found"; query: CompiledQuery | null; matches: readonly DocMatch[]; current: number; counting: boolean; drawn: Range }
  | { kind: "move"; index: number }
  | { kind: "draw"; drawn: Range };

const empty: FindState = { query: null, matches: [], current: -1, stale: false, counting: false, drawn: { from: 0, to: 0 }, decorations: DecorationSet.empty };

function decorate(state: EditorState, matches: readonly DocMatch[], current: number, drawn: Range): DecorationSet {
  const decos: Decoration[] = [];
  const deco = (i: number) =>
    Decoration.inline(matches[i].from, matches[i].to, { class: i === current ? "find-match find-current" : "find-match" });
  const first = matches.length && matches[matches.length - 1].from >= drawn.from ? indexNear(matches, drawn.from) : matches.length;
  if (current >= 0 && current < first) decos.push(deco(current));
  let i = first;
  for (; i < matches.length && matches[i].from <= drawn.to; i++) decos.push(deco(i));
  if (current >= i) decos.push(deco(current));
  return DecorationSet.create(state.doc, decos);
}

// The first match at or after `near`, or the first of all.
function indexNear(matches: readonly DocMatch[], near: number): number {
  if (matches.length === 0) return -1;
  let lo = 0;
  let hi = matches.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (matches[mid].from < near) lo = mid + 1;
    else hi = mid;
  }
  return lo < matches.length ? lo : 0;
}

function apply(tr: Transaction, prev: FindState, _old: EditorState, next: EditorState): FindState {
  const meta = tr.getMeta(key) as Meta | undefined;
  if (meta?.kind === "found") {
    if (!meta.query) return { ...empty, drawn: meta.drawn };
    const { query, matches, current, counting, drawn } = meta;
    return { query, matches, current, stale: false, counting, drawn, decorations: decorate(next, matches, current, drawn) };
  }
  if (meta?.kind === "move") {
    const current = prev.matches.length ? meta.index : -1;
    return { ...prev, current, decorations: decorate(next, prev.matches, current, prev.drawn) };
  }
  if (meta?.kind === "draw") {
    if (!prev.query) return { ...prev, drawn: meta.drawn };
    return { ...prev, drawn: meta.drawn, decorations: decorate(next, prev.matches, prev.current, meta.drawn) };
  }
  if (!tr.docChanged || !prev.query) return prev;
  const matches: DocMatch[] = [];
  let current = -1;
  prev.matches.forEach((m, i) => {
    const from = tr.mapping.map(m.from, 1);
    const to = tr.mapping.map(m.to, -1);
    if (to <= from) return;
    if (i === prev.current) current = matches.length;
    matches.push({ ...m, from, to });
  });
  const drawn = { from: tr.mapping.map(prev.drawn.from, -1), to: tr.mapping.map(prev.drawn.to, 1) };
  return { ...prev, matches, current, stale: true, drawn, decorations: prev.decorations.map(tr.mapping, tr.doc) };
}

/// What the find bar shows.
export interface FindStatus {
  total: number;
  /// 1-based; 0 without a current match.
  current: number;
  /// The matches are still being counted: `total` and `current` are not
  /// yet the document's.
  counting: boolean;
}

const sessions = new Set<FindSession>();
const sessionWatchers = new Set<() => void>();

/// Calls `listener` whenever an editor comes or goes (a document opened).
export function onSessionsChanged(listener: () => void): () => void {
  sessionWatchers.add(listener);
  return () => sessionWatchers.delete(listener);
}

/// The find session of the editor inside `root`, if it has one.
export function findSessionIn(root: Element | null): FindSession | null {
  if (!root) return null;
  for (const s of sessions) if (root.contains(s.view.dom)) return s;
  return null;
}

/// The counting of a long document's matches, a slice at a time.
interface Count {
  doc: ProseNode;
  query: CompiledQuery;
  /// The next top-level block to search.
  next: number;
  found: DocMatch[];
  started: number;
  /// Which count a slice's message is for: one overtaken stops.
  id: number;
}

let counts = 0;

/// The find bar's handle on one editor.
export class FindSession {
  private listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private last: FindStatus = { total: 0, current: 0, counting: false };
  private count: Count | null = null;
  private readonly slices = new MessageChannel();

  constructor(readonly view: EditorView) {
    this.slices.port1.onmessage = (e: MessageEvent<number>) => this.countSlice(e.data);
  }

  private get state(): FindState {
    return key.getState(this.view.state) ?? empty;
  }

  status(): FindStatus {
    const s = this.state;
    return { total: s.matches.length, current: s.current + 1, counting: s.counting };
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /// Searches for `query` (null clears), the current match being the first
  /// at or after the selection; scrolls it into view.
  search(query: CompiledQuery | null): FindStatus {
    const { view } = this;
    clearTimeout(this.timer);
    const started = performance.now();
    this.dispatchFound(view.state.tr, query, view.state.selection.from, rangeToDraw(view));
    performance.measure(UpdateMeasure, { start: started });
    this.reveal();
    return this.status();
  }

  /// Moves to the next (or, with `back`, the previous) match, wrapping.
  move(back = false): FindStatus {
    this.refreshIfStale();
    this.countAll();
    const { matches, current } = this.state;
    if (matches.length === 0) return this.status();
    const n = matches.length;
    const index = current < 0 ? (back ? n - 1 : 0) : (current + (back ? n - 1 : 1)) % n;
    this.view.dispatch(this.view.state.tr.setMeta(key, { kind: "move", index } satisfies Meta));
    this.reveal();
    return this.status();
  }

  /// Replaces the current match and moves on to the next one.
  replace(replacement: string): FindStatus {
    this.refreshIfStale();
    this.countAll();
    const { matches, current, query } = this.state;
    if (!query || current < 0) return this.status();
    const m = matches[current];
    const text = replacementFor(m.match, m.text, replacement, query);
    const tr = this.view.state.tr;
    replaceText(tr, m.from, m.to, text);
    this.dispatchFound(tr.scrollIntoView(), query, tr.mapping.map(m.to, 1), mapRange(this.state.drawn, tr));
    this.reveal();
    return this.status();
  }

  /// Replaces every match as one step of undo; returns how many.
  replaceAll(replacement: string): number {
    this.refreshIfStale();
    this.countAll();
    const { matches, query } = this.state;
    if (!query || matches.length === 0) return 0;
    const tr = closeHistory(this.view.state.tr);
    const count = replaceAll(tr, matches, replacement, query);
    this.dispatchFound(tr, query, 0, mapRange(this.state.drawn, tr));
    return count;
  }

  /// Ends the search: the decorations go and the caret is put on the
  /// current match (selected), in view, with the focus in the editor.
  close(): void {
    clearTimeout(this.timer);
    this.count = null;
    const { view } = this;
    const { matches, current } = this.state;
    const m = current >= 0 ? matches[current] : null;
    const tr = view.state.tr.setMeta(key, { kind: "found", query: null, matches: [], current: -1, counting: false, drawn: this.state.drawn } satisfies Meta);
    if (m) tr.setSelection(TextSelection.create(tr.doc, m.from, m.to)).scrollIntoView();
    view.dispatch(tr);
    view.focus();
  }

  /// Called by the plug-in's view on every update.
  updated(): void {
    const s = this.state;
    if (s.stale && s.query) {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.refreshIfStale(), ResearchPauseMs);
    }
    const now = this.status();
    if (now.total !== this.last.total || now.current !== this.last.current || now.counting !== this.last.counting) {
      this.last = now;
      this.listeners.forEach((l) => l());
    }
  }

  /// The editor's pane scrolled: once the part on screen leaves the part
  /// drawn, the matches around it are drawn instead.
  scrolled(): void {
    const s = this.state;
    if (!s.query || this.view.isDestroyed) return;
    const shown = rangeOnScreen(this.view);
    if (!shown || (shown.from >= s.drawn.from && shown.to <= s.drawn.to)) return;
    this.view.dispatch(this.view.state.tr.setMeta(key, { kind: "draw", drawn: rangeToDraw(this.view, shown) } satisfies Meta));
  }

  destroy(): void {
    clearTimeout(this.timer);
    this.count = null;
    this.slices.port1.close();
    this.listeners.clear();
  }

  /// Searches `tr`'s document for `query` and dispatches `tr` with what
  /// was found: every match in a short document; in a long one those in
  /// the part drawn and the current one, the rest counted afterwards.
  private dispatchFound(tr: Transaction, query: CompiledQuery | null, near: number, drawn: Range): void {
    this.count = null;
    if (!query) {
      this.view.dispatch(tr.setMeta(key, { kind: "found", query: null, matches: [], current: -1, counting: false, drawn } satisfies Meta));
      return;
    }
    const { doc } = tr;
    const started = performance.now();
    let found: { matches: DocMatch[]; current: number; counting: boolean };
    if (doc.content.size <= SearchWholeUpTo) {
      const matches = searchDoc(doc, query);
      found = { matches, current: indexNear(matches, near), counting: false };
    } else {
      found = searchAround(doc, query, near, drawn);
    }
    // For the benchmark: the search alone, apart from drawing its matches.
    performance.measure(SearchMeasure, { start: started });
    this.view.dispatch(tr.setMeta(key, { kind: "found", query, drawn, ...found } satisfies Meta));
    if (!found.counting) return;
    const count: Count = { doc, query, next: 0, found: [], started, id: ++counts };
    this.count = count;
    // Counting starts once the frame with the first matches is drawn (or
    // soon anyway, should the page not be drawing frames).
    let begun = false;
    const start = () => {
      clearTimeout(fallback);
      if (begun || this.count !== count) return;
      begun = true;
      this.slices.port2.postMessage(count.id);
    };
    const fallback = setTimeout(start, 100);
    requestAnimationFrame(start);
  }

  /// Counts the next slice of the document, then lets the page have a turn
  /// before the one after.
  private countSlice(id: number): void {
    const count = this.count;
    if (!count || count.id !== id) return;
    if (this.countBlocks(count, performance.now() + CountSliceMs)) this.counted(count);
    else this.slices.port2.postMessage(id);
  }

  /// Counts the rest of the document now.
  private countAll(): void {
    const count = this.count;
    if (count && this.countBlocks(count, Infinity)) this.counted(count);
  }

  /// Searches blocks until the document is done (true) or `until` passes.
  /// A count of a document since changed is dropped: the search after the
  /// change starts another.
  private countBlocks(count: Count, until: number): boolean {
    const { doc, query, found } = count;
    if (this.view.isDestroyed || this.view.state.doc !== doc) {
      this.count = null;
      return false;
    }
    const at = blockStarts(doc);
    while (count.next < doc.childCount && found.length < MostMatches) {
      searchBlock(doc.child(count.next), at[count.next], query, found);
      count.next++;
      if (performance.now() >= until) break;
    }
    return count.next >= doc.childCount || found.length >= MostMatches;
  }

  /// Every match is counted: the bar learns the total and where the current
  /// match stands among them.
  private counted(count: Count): void {
    this.count = null;
    const s = this.state;
    const matches = count.found.slice(0, MostMatches);
    // The current match stays the one found first.
    const current = indexNear(matches, s.current >= 0 ? s.matches[s.current].from : this.view.state.selection.from);
    performance.measure(CountMeasure, { start: count.started });
    this.view.dispatch(
      this.view.state.tr.setMeta(key, { kind: "found", query: count.query, matches, current, counting: false, drawn: s.drawn } satisfies Meta),
    );
  }

  private refreshIfStale(): void {
    const s = this.state;
    if (!s.stale || !s.query || this.view.isDestroyed) return;
    clearTimeout(this.timer);
    const at = s.current >= 0 ? s.matches[s.current].from : this.view.state.selection.from;
    this.dispatchFound(this.view.state.tr, s.query, at, rangeToDraw(this.view));
  }

  /// Scrolls the current match into the middle of the editor's scrolling
  /// pane when it is not already well in view. Measured from the model
  /// position, so a block drawn only when near the viewport is reached too.
  private reveal(): void {
    const { matches, current } = this.state;
    if (current < 0) return;
    const pos = matches[current].from;
    // Now, so that the blocks near the viewport are made live for the
    // place scrolled to before the frame is drawn (the editor has just laid
    // the page out to place its selection, so measuring costs little).
    scrollToPosition(this.view, pos);
    // A block drawn only once it comes near the viewport stands in with its
    // measured height until then: looked at again once it is drawn.
    requestAnimationFrame(() => {
      if (!this.view.isDestroyed && this.state.matches[this.state.current]?.from === pos) scrollToPosition(this.view, pos);
    });
  }
}

/// The first matches of a long document: those in the blocks drawn, and the
/// current one (the first at or after `near`, or else the first of all),
/// searched for block by block from `near` on. It is all of them (not
/// `counting`) when that way led through the whole document.
function searchAround(doc: ProseNode, query: CompiledQuery, near: number, drawn: Range): { matches: DocMatch[]; current: number; counting: boolean } {
  const at = blockStarts(doc);
  const n = doc.childCount;
  const byBlock = new Map<number, DocMatch[]>();
  const inBlock = (i: number): DocMatch[] => {
    let found = byBlock.get(i);
    if (!found) {
      found = [];
      searchBlock(doc.child(i), at[i], query, found);
      byBlock.set(i, found);
    }
    return found;
  };
  let current: DocMatch | undefined;
  const start = blockAt(at, near);
  for (let i = start; i < n && !current; i++) current = inBlock(i).find((m) => m.from >= near);
  for (let i = 0; i <= start && i < n && !current; i++) current = inBlock(i)[0];
  for (let i = blockAt(at, drawn.from); i < n && at[i] < drawn.to; i++) inBlock(i);
  const counting = byBlock.size < n;
  const matches = [...byBlock.keys()].sort((a, b) => a - b).flatMap((i) => byBlock.get(i)!);
  return { matches: counting ? matches : matches.slice(0, MostMatches), current: current ? matches.indexOf(current) : -1, counting };
}

/// The top-level block holding `pos` (the last one for the end).
function blockAt(at: Int32Array, pos: number): number {
  let lo = 0;
  let hi = at.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (at[mid] <= pos) lo = mid;
    else hi = mid - 1;
  }
  return Math.max(0, lo);
}

const mapRange = (r: Range, tr: Transaction): Range => ({ from: tr.mapping.map(r.from, -1), to: tr.mapping.map(r.to, 1) });

/// Blocks drawn before and after those on screen.
const DrawnBlocksAround = 60;

/// The positions of the top-level blocks at the top and the bottom of the
/// editor's part on screen. Found from the blocks' boxes, not by hit tests,
/// which cost tens of milliseconds each in a long document.
function rangeOnScreen(view: EditorView): Range | null {
  // A long document's far blocks are not drawn one by one: the lazy view
  // knows where each is.
  const lazy = positionsOnScreen(view);
  if (lazy) return lazy;
  const box = view.dom.getBoundingClientRect();
  const screen = scrollerOf(view.dom);
  const shown =
    screen === document.scrollingElement || screen === document.documentElement
      ? { top: 0, bottom: window.innerHeight }
      : screen.getBoundingClientRect();
  const top = Math.max(box.top, shown.top);
  const bottom = Math.min(box.bottom, shown.bottom);
  const children = view.dom.children;
  if (bottom <= top || children.length === 0) return null;
  const last = children.length - 1;
  const from = blockPos(view, children[Math.min(last, firstBelow(children, top))]);
  const to = blockPos(view, children[Math.min(last, firstBelow(children, bottom))]);
  if (from === null || to === null) return null;
  return { from: Math.min(from, to), to: Math.max(from, to) };
}

/// The index of the first element whose bottom is at or below `y`.
function firstBelow(children: HTMLCollection, y: number): number {
  let lo = 0;
  let hi = children.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (children[mid].getBoundingClientRect().bottom < y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function blockPos(view: EditorView, element: Element): number | null {
  try {
    return view.posAtDOM(element, 0);
  } catch {
    return null;
  }
}

/// The part whose matches are drawn: the blocks on screen (or around the
/// selection when nothing is), and some blocks before and after them.
function rangeToDraw(view: EditorView, shown: Range | null = rangeOnScreen(view)): Range {
  const { doc, selection } = view.state;
  const around = shown ?? { from: selection.from, to: selection.to };
  const first = Math.max(0, doc.resolve(around.from).index(0) - DrawnBlocksAround);
  const last = Math.min(doc.childCount, doc.resolve(around.to).index(0) + DrawnBlocksAround + 1);
  const $start = doc.resolve(0);
  return { from: $start.posAtIndex(first, 0), to: last >= doc.childCount ? doc.content.size : $start.posAtIndex(last, 0) };
}

function scrollerOf(el: Element): Element {
  for (let node: Element | null = el.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return document.scrollingElement ?? document.documentElement;
}

/// How far from the pane's edges a match counts as in view.
const ViewMargin = 48;

export function scrollToPosition(view: EditorView, pos: number): void {
  // In a long document the block is drawn first, where it will stand.
  bringLive(view, pos);
  let coords: { top: number; bottom: number };
  try {
    coords = view.coordsAtPos(pos);
  } catch {
    return;
  }
  const scroller = scrollerOf(view.dom);
  const box =
    scroller === document.scrollingElement || scroller === document.documentElement
      ? { top: 0, bottom: window.innerHeight }
      : scroller.getBoundingClientRect();
  if (coords.top >= box.top + ViewMargin && coords.bottom <= box.bottom - ViewMargin) return;
  scroller.scrollTop += coords.top - (box.top + box.bottom) / 2;
}

/// The plug-in the editor registers: it keeps the find state and gives the
/// find bar a session on this editor.
export const findPlugin = $prose(
  () =>
    new Plugin<FindState>({
      key,
      state: { init: () => empty, apply },
      props: {
        decorations: (state) => key.getState(state)?.decorations,
      },
      view: (view) => {
        const session = new FindSession(view);
        sessions.add(session);
        sessionWatchers.forEach((l) => l());
        // Looked at once per frame while the pane scrolls.
        let frame = 0;
        const onScroll = () => {
          if (frame) return;
          frame = requestAnimationFrame(() => {
            frame = 0;
            session.scrolled();
          });
        };
        const pane = view.dom.closest(".editor-pane");
        const scroller: EventTarget = pane ?? window;
        scroller.addEventListener("scroll", onScroll, { passive: true, capture: !pane });
        return {
          update: () => session.updated(),
          destroy: () => {
            if (frame) cancelAnimationFrame(frame);
            scroller.removeEventListener("scroll", onScroll, { capture: !pane });
            session.destroy();
            sessions.delete(session);
            sessionWatchers.forEach((l) => l());
          },
        };
      },
    }),
);
