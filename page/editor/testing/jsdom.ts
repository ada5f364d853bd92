/// Builds real editors inside jsdom for module tests. jsdom has no layout,
/// so the few measuring calls the kit makes get empty answers.

import { editorViewCtx, parserCtx, remarkCtx, serializerCtx } from "@milkdown/kit/core";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import { TextSelection } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";

import { buildEditor, type BuiltEditor, type EditorHandle, type LiveProps } from "../build";
import { patchDom } from "./jsdom-dom";

export interface OpenEditor {
  root: HTMLElement;
  handle: EditorHandle;
  view: EditorView;
  /// The editor's own Markdown parser.
  parse: (markdown: string) => ProseNode;
  /// The Markdown reader with the editor's plug-ins, before the editor's kinds.
  remark: ReturnType<typeof remarkOf>;
  /// The kit's Markdown writer, for a whole document at once.
  write: (doc: ProseNode) => string;
  changes: string[];
  props: LiveProps;
  close(): Promise<void>;
}

const remarkOf = (editor: BuiltEditor["editor"]) => editor.ctx.get(remarkCtx);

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
    parse: built.editor.ctx.get(parserCtx),
    remark: remarkOf(built.editor),
    write: built.editor.ctx.get(serializerCtx),
    changes,
    props: live,
    close: async () => {
      await built.destroy();
      root.remove();
    },
  };
}

/// Waits longer than the editor's 200 ms change-reporting delay.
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


/// Opens a document written with a caret "‸" or a selection "«…»" marked
/// in its text; the marks are taken out and the selection put there.
export async function openWithSelection(marked: string, props: LiveProps = {}): Promise<OpenEditor> {
  const opened = await openEditor(marked, props);
  const { view } = opened;
  const found: Record<string, number> = {};
  view.state.doc.descendants((node, pos) => {
    if (!node.isText) return true;
    for (const mark of ["‸", "«", "»"]) {
      const at = node.text!.indexOf(mark);
      if (at >= 0) found[mark] = pos + at;
    }
    return false;
  });
  let tr = view.state.tr;
  for (const pos of Object.values(found).sort((a, b) => b - a)) tr = tr.delete(pos, pos + 1);
  const from = found["‸"] ?? found["«"];
  if (from === undefined) throw new Error("no caret or selection marked");
  const to = found["»"] !== undefined ? found["»"] - 1 : from;
  tr.setSelection(TextSelection.create(tr.doc, from, to));
  view.dispatch(tr);
  return opened;
}
