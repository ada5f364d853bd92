/// The find bar as a feature of the page shell: whether it is open, with or
/// without its replace field, and the editor it searches. ⌘F and the menu's
/// 查找 open it; ⌃H, ⌥⌘F and 替换 open it with its replace field.

import { useSyncExternalStore } from "react";
import { onFirstUse } from "../common/lazy";
import { findSessionIn, type FindSession } from "../editor/find/plugin";
import type { Feature, FeatureCore } from "../shell/contract";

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

export function findView(core: FeatureCore): FindView {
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
}

const FindBar = onFirstUse(() => import("./FindBar").then((m) => m.FindBar));

export const findFeature: Feature = (core) => {
  const view = findView(core);

  function Bar() {
    const open = useSyncExternalStore(view.subscribe, () => view.state().open);
    return open ? <FindBar view={view} /> : null;
  }

  const find = () => view.open(false);
  const replace = () => view.open(true);
  return { aboveEditor: [Bar], actions: { find, replace, "menu-find": find, "menu-replace": replace } };
};
