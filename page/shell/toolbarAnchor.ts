/// Where the floating selection toolbar stands: under the selection, kept
/// inside the window.

import type { ToolbarAnchor } from "./lifecycle";

export const ToolbarMinLeft = 12;
/// Room kept to the right of the toolbar's left edge.
export const ToolbarRoom = 460;
export const ToolbarGap = 8;
export const ToolbarBottomRoom = 60;

/// The anchor for a selection, or null when there is nothing to act on.
export function toolbarAnchorFor(
  editorRoot: Element | null,
  selection: Selection | null,
  innerWidth: number,
  innerHeight: number,
): ToolbarAnchor | null {
  if (!editorRoot || !selection || selection.isCollapsed || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!editorRoot.contains(range.startContainer)) return null;
  const text = selection.toString();
  if (!text.trim()) return null;
  const rect = range.getBoundingClientRect();
  const left = Math.max(ToolbarMinLeft, Math.min(rect.left, innerWidth - ToolbarRoom));
  const top = Math.min(rect.bottom + ToolbarGap, innerHeight - ToolbarBottomRoom);
  return { top, left, selection: text };
}
