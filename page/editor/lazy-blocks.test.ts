// @vitest-environment jsdom
import type { Fragment } from "@milkdown/kit/prose/model";
import { AllSelection, TextSelection } from "@milkdown/kit/prose/state";
import type { EditorView } from "@milkdown/kit/prose/view";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { estimateHeight } from "./block-heights";
import { bringLive } from "./lazy-blocks";
import { openEditor, type OpenEditor } from "./testing/jsdom";

const BLOCKS = 300;
const TEXT = Array.from({ length: BLOCKS }, (_, i) => `第${i}段，${"字".repeat(10 + (i % 7) * 9)}。`).join("\n\n");

/// The start of top-level block `index`.
function startOf(view: EditorView, index: number): number {
  return view.state.doc.resolve(0).posAtIndex(index, 0);
}

/// Checks how the blocks are drawn against the document: each block has
/// one part, live, or standing for its run of far blocks (the first of the
/// run), or not drawn; a run's box is as tall as its blocks are expected to be; the
/// selection's blocks are live.
function checkDrawing(view: EditorView): { live: number[]; heads: number[] } {
  const { doc, selection } = view.state;
  const blocks = [...view.dom.children].filter((e) => !e.classList.contains("ProseMirror-widget")) as HTMLElement[];
  expect(blocks.length).toBe(doc.childCount);
  const live: number[] = [];
  const heads: number[] = [];
  blocks.forEach((element, i) => {
    const parts = ["lazy-live", "lazy-run", "lazy-gone"].filter((c) => element.classList.contains(c));
    expect(parts.length, `block ${i}: ${parts.join(" ")}`).toBe(1);
    const isLive = parts[0] === "lazy-live";
    const isHead = parts[0] === "lazy-run";
    if (isLive) live.push(i);
    if (isHead) heads.push(i);
    // A far block heads a run exactly when the block before it is live.
    if (!isLive) expect(isHead, `block ${i} after a ${i === 0 || blocks[i - 1].classList.contains("lazy-live") ? "live block" : "far one"}`).toBe(i === 0 || blocks[i - 1].classList.contains("lazy-live"));
  });
  for (const head of heads) {
    let end = head + 1;
    while (end < blocks.length && !blocks[end].classList.contains("lazy-live")) end++;
    let height = 0;
    for (let i = head; i < end; i++) height += estimateHeight(doc.child(i));
    expect(blocks[head].style.getPropertyValue("contain-intrinsic-height"), `the run from block ${head}`).toBe(`${height}px`);
  }
  for (const pos of [selection.from, selection.to]) expect(live, `the selection at ${pos}`).toContain(Math.min(doc.resolve(pos).index(0), doc.childCount - 1));
  return { live, heads };
}

describe("a long document drawn lazily", () => {
  let opened: OpenEditor;
  beforeAll(async () => {
    window.__quillboxLazyFromBlocks = 0;
    opened = await openEditor(TEXT);
  });
  afterAll(async () => {
    await opened.close();
    delete window.__quillboxLazyFromBlocks;
  });

  let whole: Fragment | null = null;
  // Each step acts on the document as the one before left it.
  const steps: [string, (view: EditorView) => void, (drawn: { live: number[]; heads: number[] }, view: EditorView) => void][] = [
    ["opened", () => {}, ({ live, heads }) => {
      expect(live).toContain(0);
      expect(heads.length).toBeGreaterThan(0);
    }],
    ["the caret put in a far block", (view) => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, startOf(view, 200) + 2))), ({ live }) => {
      expect(live).toEqual(expect.arrayContaining([199, 200, 201]));
    }],
    ["a paragraph split there", (view) => view.dispatch(view.state.tr.split(view.state.selection.from)), ({ live }, view) => {
      expect(view.state.doc.childCount).toBe(BLOCKS + 1);
      expect(live).toEqual(expect.arrayContaining([200, 201]));
    }],
    ["a far block written anew, away from the caret", (view) => view.dispatch(view.state.tr.insertText("远", startOf(view, 260) + 1)), () => {}],
    ["that undone in one go with the split", (view) => {
      const tr = view.state.tr;
      tr.delete(startOf(view, 260) + 1, startOf(view, 260) + 2);
      view.dispatch(tr);
    }, () => {}],
    ["a whole run deleted, its first block with it", (view) => {
      const heads = [...view.dom.children].filter((e) => e.classList.contains("lazy-run"));
      const last = heads.at(-1)!;
      const from = view.posAtDOM(last, 0) - 1;
      view.dispatch(view.state.tr.delete(from, from + view.state.doc.resolve(from + 1).parent.nodeSize * 3));
    }, () => {}],
    ["a far block brought live to be scrolled to", (view) => bringLive(view, startOf(view, 120) + 1), ({ live }) => {
      expect(live).toContain(120);
    }],
    ["all selected", (view) => view.dispatch(view.state.tr.setSelection(new AllSelection(view.state.doc))), ({ live }, view) => {
      expect(live).toEqual(expect.arrayContaining([0, view.state.doc.childCount - 1]));
    }],
    ["all cut", (view) => {
      whole = view.state.doc.content;
      view.dispatch(view.state.tr.deleteSelection());
    }, (_drawn, view) => expect(view.state.doc.childCount).toBe(1)],
    ["all pasted back", (view) => view.dispatch(view.state.tr.replaceWith(0, view.state.doc.content.size, whole!)), (_drawn, view) => {
      expect(view.state.doc.childCount).toBe(whole!.childCount);
    }],
  ];
  it.each(steps)("%s", (_name, act, then) => {
    act(opened.view);
    then(checkDrawing(opened.view), opened.view);
  });
});
