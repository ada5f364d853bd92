/// The find plug-in of the editor: the matches of the find bar's query,
/// drawn as decorations (the document itself is never touched by a
/// search), and the session the find bar drives: search, move through the
/// matches, replace one or all, close with the caret on the current match.
///
/// While the author types with the bar open, the matches move with the
/// text at once and are searched again after a short pause, so typing in a
/// long document costs no search per key.

import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { closeHistory } from "@milkdown/kit/prose/history";
import { Decoration, DecorationSet, type EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";
import { replacementFor, type CompiledQuery } from "./core";
import { replaceAll, replaceText, searchDoc, type DocMatch } from "./in-doc";

export const FIND_KEY = "quillbox-find";
const key = new PluginKey<FindState>(FIND_KEY);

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
  decorations: DecorationSet;
}

type Meta =
  | { kind: "search"; query: CompiledQuery | null; near: number }
  | { kind: "move"; index: number };

const empty: FindState = { query: null, matches: [], current: -1, stale: false, decorations: DecorationSet.empty };

function decorate(state: EditorState, matches: readonly DocMatch[], current: number): DecorationSet {
  const decos = matches.map((m, i) =>
    Decoration.inline(m.from, m.to, { class: i === current ? "find-match find-current" : "find-match" }),
  );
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
  if (meta?.kind === "search") {
    if (!meta.query) return empty;
    const matches = searchDoc(next.doc, meta.query);
    const current = indexNear(matches, meta.near);
    return { query: meta.query, matches, current, stale: false, decorations: decorate(next, matches, current) };
  }
  if (meta?.kind === "move") {
    const current = prev.matches.length ? meta.index : -1;
    return { ...prev, current, decorations: decorate(next, prev.matches, current) };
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
  return { ...prev, matches, current, stale: true, decorations: prev.decorations.map(tr.mapping, tr.doc) };
}

/// What the find bar shows.
export interface FindStatus {
  total: number;
  /// 1-based; 0 without a current match.
  current: number;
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

/// The find bar's handle on one editor.
export class FindSession {
  private listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private last: FindStatus = { total: 0, current: 0 };

  constructor(readonly view: EditorView) {}

  private get state(): FindState {
    return key.getState(this.view.state) ?? empty;
  }

  status(): FindStatus {
    const s = this.state;
    return { total: s.matches.length, current: s.current + 1 };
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
    view.dispatch(view.state.tr.setMeta(key, { kind: "search", query, near: view.state.selection.from } satisfies Meta));
    this.reveal();
    return this.status();
  }

  /// Moves to the next (or, with `back`, the previous) match, wrapping.
  move(back = false): FindStatus {
    this.refreshIfStale();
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
    const { matches, current, query } = this.state;
    if (!query || current < 0) return this.status();
    const m = matches[current];
    const text = replacementFor(m.match, m.text, replacement, query);
    const tr = this.view.state.tr;
    replaceText(tr, m.from, m.to, text);
    const near = tr.mapping.map(m.to, 1);
    tr.setMeta(key, { kind: "search", query, near } satisfies Meta);
    this.view.dispatch(tr.scrollIntoView());
    this.reveal();
    return this.status();
  }

  /// Replaces every match as one step of undo; returns how many.
  replaceAll(replacement: string): number {
    this.refreshIfStale();
    const { matches, query } = this.state;
    if (!query || matches.length === 0) return 0;
    const tr = closeHistory(this.view.state.tr);
    const count = replaceAll(tr, matches, replacement, query);
    tr.setMeta(key, { kind: "search", query, near: 0 } satisfies Meta);
    this.view.dispatch(tr);
    return count;
  }

  /// Ends the search: the decorations go and the caret is put on the
  /// current match (selected), in view, with the focus in the editor.
  close(): void {
    clearTimeout(this.timer);
    const { view } = this;
    const { matches, current } = this.state;
    const m = current >= 0 ? matches[current] : null;
    const tr = view.state.tr.setMeta(key, { kind: "search", query: null, near: 0 } satisfies Meta);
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
    if (now.total !== this.last.total || now.current !== this.last.current) {
      this.last = now;
      this.listeners.forEach((l) => l());
    }
  }

  destroy(): void {
    clearTimeout(this.timer);
    this.listeners.clear();
  }

  private refreshIfStale(): void {
    const s = this.state;
    if (!s.stale || !s.query || this.view.isDestroyed) return;
    clearTimeout(this.timer);
    const at = s.current >= 0 ? s.matches[s.current].from : this.view.state.selection.from;
    this.view.dispatch(this.view.state.tr.setMeta(key, { kind: "search", query: s.query, near: at } satisfies Meta));
  }

  /// Scrolls the current match into the middle of the editor's scrolling
  /// pane when it is not already well in view. Measured from the model
  /// position, so a block drawn only when near the viewport is reached too.
  private reveal(): void {
    const { matches, current } = this.state;
    if (current < 0) return;
    const pos = matches[current].from;
    scrollToPosition(this.view, pos);
    // A block drawn only once it comes near the viewport stands in with its
    // measured height until then: looked at again once it is drawn.
    requestAnimationFrame(() => {
      if (!this.view.isDestroyed && this.state.matches[this.state.current]?.from === pos) scrollToPosition(this.view, pos);
    });
  }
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
        return {
          update: () => session.updated(),
          destroy: () => {
            session.destroy();
            sessions.delete(session);
            sessionWatchers.forEach((l) => l());
          },
        };
      },
    }),
);
