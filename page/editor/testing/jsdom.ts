/// Builds real editors inside jsdom for module tests. jsdom has no layout,
/// so the few measuring calls the kit makes get empty answers.

import { editorViewCtx } from "@milkdown/kit/core";
import type { EditorView } from "@milkdown/kit/prose/view";

import { buildEditor, type EditorHandle, type LiveProps } from "../build";

function emptyRects() {
  return { length: 0, item: () => null, [Symbol.iterator]: function* () {} };
}

function zeroRect() {
  return { x: 0, y: 0, width: 0, height: 0, top: 0, left: 0, right: 0, bottom: 0, toJSON: () => ({}) };
}

let patched = false;
function patchDom(): void {
  if (patched) return;
  patched = true;
  const g = globalThis as Record<string, unknown>;
  class NoopObserver {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  g.IntersectionObserver ??= NoopObserver;
  g.ResizeObserver ??= NoopObserver;
  (document as unknown as Record<string, unknown>).elementFromPoint ??= () => null;
  for (const proto of [Element.prototype, Range.prototype] as unknown as Record<string, unknown>[]) {
    proto.getClientRects = emptyRects;
    proto.getBoundingClientRect = zeroRect;
  }
  (Element.prototype as unknown as Record<string, unknown>).scrollIntoView = () => {};
}

export interface OpenEditor {
  root: HTMLElement;
  handle: EditorHandle;
  view: EditorView;
  changes: string[];
  props: LiveProps;
  close(): Promise<void>;
}

/// Opens `text` in a fresh editor; `props` may be changed while it is open.
export async function openEditor(text: string, props: LiveProps = {}): Promise<OpenEditor> {
  patchDom();
  const root = document.createElement("div");
  root.className = "editor-root";
  document.body.appendChild(root);
  const changes: string[] = [];
  const live: LiveProps = { onChange: (md) => changes.push(md), ...props };
  const built = await buildEditor(root, text, () => live);
  const view = built.editor.ctx.get(editorViewCtx);
  return {
    root,
    handle: built.handle,
    view,
    changes,
    props: live,
    close: async () => {
      await built.destroy();
      root.remove();
    },
  };
}

/// Waits longer than the kit's 200 ms change-reporting delay.
export const settle = (ms = 260) => new Promise((resolve) => setTimeout(resolve, ms));

/// Types `text` at the caret the way the view's text input does, so that
/// input rules run.
export function typeText(view: EditorView, text: string): void {
  for (const ch of text) {
    const { from, to } = view.state.selection;
    const handled = view.someProp("handleTextInput", (f) => f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}

