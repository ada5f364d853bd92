/// The kit's drawn caret (a thin line that leans into or out of a bold or
/// italic run at its edge, with the arrow keys choosing which), drawn once
/// per frame. The kit's own plug-in measured the caret in the middle of
/// every update and on every selection change, which made the engine lay
/// out the whole document there and once more for the frame. The keys,
/// the decoration that holds the line and the way it is drawn are the
/// kit's own; only when it is measured changes.

import { Mark, type ResolvedPos } from "@milkdown/kit/prose/model";
import { Plugin, type EditorState } from "@milkdown/kit/prose/state";
import { Decoration, DecorationSet, type EditorView } from "@milkdown/kit/prose/view";
import { $prose } from "@milkdown/kit/utils";
import { createVirtualCursor } from "prosemirror-virtual-cursor";

function marksAround($pos: ResolvedPos): [readonly Mark[] | undefined, readonly Mark[] | undefined] {
  const index = $pos.index();
  const after = $pos.parent.maybeChild(index);
  const before = $pos.textOffset ? after : index > 0 ? $pos.parent.maybeChild(index - 1) : null;
  return [before?.marks, after?.marks];
}

function caretRect(view: EditorView, toStart: boolean): { top: number; bottom: number; left: number } | null {
  const range = window.getSelection()?.rangeCount ? window.getSelection()!.getRangeAt(0).cloneRange() : null;
  if (!range) return null;
  range.collapse(toStart);
  const rects = range.getClientRects();
  const rect = rects.length ? rects[rects.length - 1] : null;
  if (rect?.height) return rect;
  return view.coordsAtPos(view.state.selection.head);
}

function draw(view: EditorView, cursor: HTMLElement): void {
  const { state } = view;
  const { selection } = state;
  if (!("$cursor" in selection)) return;
  const rect = caretRect(view, selection.$head === selection.$from);
  if (!rect) return;
  const box = view.dom.getBoundingClientRect();
  let className = "prosemirror-virtual-cursor";
  const [before, after] = marksAround(selection.$head);
  const marks = (state as EditorState).storedMarks || selection.$head.marks();
  if ((selection as { $cursor?: unknown }).$cursor && before && after && !Mark.sameSet(before, after)) {
    if (Mark.sameSet(before, marks)) className += " prosemirror-virtual-cursor-left";
    else if (Mark.sameSet(after, marks)) className += " prosemirror-virtual-cursor-right";
  }
  cursor.className = `${className} prosemirror-virtual-cursor-animation`;
  cursor.style.height = `${rect.bottom - rect.top}px`;
  cursor.style.left = `${rect.left - box.left}px`;
  cursor.style.top = `${rect.top - box.top}px`;
  // The blink starts again where the caret lands: its animation is wound
  // back, where taking the class off and on again made the engine style
  // and lay out the page once more on every key.
  for (const animation of cursor.getAnimations?.() ?? []) animation.currentTime = 0;
}

export const virtualCursorPerFrame = $prose(() => {
  const kit = createVirtualCursor({ skipWarning: ["inlineCode"] });
  const cursor = document.createElement("div");
  // The line's holder sits at the very start, before every block, so one
  // set serves every document: making it anew for each state walked every
  // top-level block of a book on every key.
  let holder: DecorationSet | null = null;
  return new Plugin({
    key: kit.spec.key,
    props: {
      handleKeyDown: kit.props.handleKeyDown,
      attributes: kit.props.attributes,
      decorations: (state) =>
        "$cursor" in state.selection && state.selection.empty
          ? (holder ??= DecorationSet.create(state.doc, [Decoration.widget(0, cursor, { key: "prosemirror-virtual-cursor" })]))
          : undefined,
    },
    view: (view) => {
      const nextFrame = window.requestAnimationFrame?.bind(window) ?? ((fn: () => void) => window.setTimeout(fn, 16));
      const cancelFrame = window.cancelAnimationFrame?.bind(window) ?? window.clearTimeout;
      let frame = 0;
      const schedule = () => {
        if (frame) return;
        frame = nextFrame(() => {
          frame = 0;
          if (!view.isDestroyed) draw(view, cursor);
        });
      };
      const doc = view.dom.ownerDocument;
      doc.addEventListener("selectionchange", schedule);
      const observer = window.ResizeObserver ? new window.ResizeObserver(schedule) : null;
      observer?.observe(view.dom);
      return {
        update: schedule,
        destroy: () => {
          if (frame) cancelFrame(frame);
          doc.removeEventListener("selectionchange", schedule);
          observer?.disconnect();
        },
      };
    },
  });
});
