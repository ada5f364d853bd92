/// How the find bar plugs into the page shell: whether it is open, with or
/// without its replace field, and the editor it searches.

import type { PageShellCore } from "../shell/lifecycle";
import { perShell } from "../shell/panelSwitch";
import { findSessionIn, type FindSession } from "./plugin";

export interface FindBarState {
  open: boolean;
  withReplace: boolean;
  /// Grows on every request to open, so an open bar takes the focus again.
  asked: number;
  /// The editor's selection when the bar was asked for, to search for.
  seed: string;
}

export interface FindView {
  subscribe(listener: () => void): () => void;
  state(): FindBarState;
  /// Opens the bar (⌘F), or with its replace field (⌃H, ⌥⌘F).
  open(withReplace: boolean): void;
  close(): void;
  /// The open document's editor, once it is ready.
  session(): FindSession | null;
}

/// A selection longer than this is not put into the find field.
const MostSeedLength = 200;

function selectedText(session: FindSession | null): string {
  if (!session) return "";
  const { from, to, $from } = session.view.state.selection;
  if (from === to || !$from.sameParent(session.view.state.selection.$to) || to - from > MostSeedLength) return "";
  return session.view.state.doc.textBetween(from, to);
}

export const findFor = perShell((core: PageShellCore): FindView => {
  let state: FindBarState = { open: false, withReplace: false, asked: 0, seed: "" };
  const listeners = new Set<() => void>();
  const set = (next: Partial<FindBarState>) => {
    state = { ...state, ...next };
    listeners.forEach((l) => l());
  };
  const session = () => findSessionIn(core.editorElement);
  return {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    state: () => state,
    open: (withReplace) =>
      set({ open: true, withReplace, asked: state.asked + 1, seed: selectedText(session()) }),
    close: () => set({ open: false }),
    session,
  };
});
