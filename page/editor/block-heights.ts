/// How tall the top-level blocks of a long document are, for the lazy
/// drawing: as measured when a block was last drawn, or, before it has been,
/// estimated from its text. Blocks are immutable, so a height stays true for
/// as long as the block is in the document unchanged and the page keeps its
/// width.

import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { EditorView } from "@milkdown/kit/prose/view";

// Measured heights (top of the block to top of the next), by block.
let measured = new WeakMap<ProseNode, number>();
// Estimated heights, for the page's current figures.
let estimated = new WeakMap<ProseNode, number>();

// How a block's text is expected to lay out, taken from the page once.
interface Metrics {
  width: number;
  lineHeight: number;
  fontSize: number;
}
let metrics: Metrics = { width: 500, lineHeight: 34, fontSize: 18 };
let margins = new WeakMap<Element, { top: number; bottom: number }>();

/// Sets the figures the estimates use from the editor as drawn; true when
/// they changed.
export function measureMetrics(view: EditorView): boolean {
  const paragraph = (view.dom.querySelector(":scope > p.lazy-live") ?? view.dom.querySelector(":scope > p")) as HTMLElement | null;
  const style = getComputedStyle(paragraph ?? view.dom);
  const fontSize = parseFloat(style.fontSize) || metrics.fontSize;
  const lineHeight = parseFloat(style.lineHeight) || fontSize * 1.75;
  const width = (paragraph ?? view.dom).clientWidth || metrics.width;
  if (width === metrics.width && lineHeight === metrics.lineHeight && fontSize === metrics.fontSize) return false;
  // Heights measured at another width no longer hold.
  if (width !== metrics.width) measured = new WeakMap();
  estimated = new WeakMap();
  margins = new WeakMap();
  metrics = { width, lineHeight, fontSize };
  return true;
}

/// A block element's upper and lower margins, asked of the page once per
/// element (and again when the text's size changes): the lazy drawing needs
/// them on every key, and asking made the engine style the page there.
export function marginsOf(element: Element): { top: number; bottom: number } {
  let known = margins.get(element);
  if (!known) {
    const style = getComputedStyle(element);
    known = { top: parseFloat(style.marginTop) || 0, bottom: parseFloat(style.marginBottom) || 0 };
    margins.set(element, known);
  }
  return known;
}

// Width of a text in ems: wide characters one, the rest about half.
function ems(text: string): number {
  // By UTF-16 unit: a book's blocks are all estimated at its opening, and
  // walking a string by code point costs several times as much.
  let wide = 0;
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) > 0x2e7f) wide++;
  return wide + (text.length - wide) * 0.55;
}

/// The expected height of a block that has not been drawn, in pixels, with
/// the space between it and the next block.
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

/// A block's height: as last measured, or as expected.
export function heightOf(node: ProseNode): number {
  const known = measured.get(node) ?? estimated.get(node);
  if (known !== undefined) return known;
  const guess = estimateHeight(node);
  estimated.set(node, guess);
  return guess;
}

/// Notes the height `node` was drawn at (with the space below it).
export function noteMeasured(node: ProseNode, height: number): void {
  measured.set(node, height);
}
