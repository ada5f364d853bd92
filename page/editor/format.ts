/// Format operations behind the menu's format items and the shortcuts.

import { commandsCtx, editorViewCtx } from "@milkdown/kit/core";
import type { Ctx } from "@milkdown/kit/ctx";
import {
  blockquoteSchema,
  bulletListSchema,
  createCodeBlockCommand,
  headingSchema,
  insertHrCommand,
  liftListItemCommand,
  listItemSchema,
  orderedListSchema,
  toggleEmphasisCommand,
  toggleInlineCodeCommand,
  toggleStrongCommand,
  turnIntoTextCommand,
  wrapInBlockquoteCommand,
  wrapInBulletListCommand,
  wrapInHeadingCommand,
  wrapInOrderedListCommand,
} from "@milkdown/kit/preset/commonmark";
import { insertTableCommand, toggleStrikethroughCommand } from "@milkdown/kit/preset/gfm";
import type { NodeType, ResolvedPos } from "@milkdown/kit/prose/model";
import { wrapInList } from "@milkdown/kit/prose/schema-list";
import type { EditorState, Transaction } from "@milkdown/kit/prose/state";
import { liftTarget } from "@milkdown/kit/prose/transform";

import { takeUpShownSelection } from "./shown-selection";

/// Every format name the editor knows.
export const FORMAT_NAMES = [
  "h1",
  "h2",
  "h3",
  "h4",
  "h5",
  "h6",
  "paragraph",
  "promote-heading",
  "demote-heading",
  "blockquote",
  "ordered-list",
  "bullet-list",
  "task-list",
  "code-block",
  "table",
  "hr",
  "bold",
  "italic",
  "inline-code",
  "strike",
] as const;

export type FormatName = (typeof FORMAT_NAMES)[number];

// Lifting out of nested quotations stops after this many levels.
const MAX_QUOTE_LIFTS = 4;

function enclosedBy($pos: ResolvedPos, type: NodeType): boolean {
  for (let d = $pos.depth; d > 0; d--) if ($pos.node(d).type === type) return true;
  return false;
}

/// Moves the heading holding the selection's start by `step` levels, kept
/// within 1..6; anything else is left alone.
function shiftHeading(ctx: Ctx, step: -1 | 1): void {
  const view = ctx.get(editorViewCtx);
  const { $from } = view.state.selection;
  const block = $from.parent;
  if (block.type !== headingSchema.type(ctx)) return;
  const level = Math.min(6, Math.max(1, Number(block.attrs.level) + step));
  if (level === block.attrs.level) return;
  view.dispatch(view.state.tr.setNodeMarkup($from.before(), undefined, { ...block.attrs, level }));
}

/// Lifts the selection out of the quotations around it, one level a time.
function liftOutOfQuotes(state: EditorState, quote: NodeType): Transaction | null {
  const tr = state.tr;
  for (let i = 0; i < MAX_QUOTE_LIFTS; i++) {
    const { $from, $to } = tr.selection;
    if (!enclosedBy($from, quote)) break;
    const range = $from.blockRange($to, (node) => node.type === quote);
    const target = range ? liftTarget(range) : null;
    if (!range || target == null) break;
    tr.lift(range, target);
  }
  return tr.docChanged ? tr : null;
}

/// Task items: lift out of a task list; otherwise make a bullet list (unless
/// already in one) and tick-box every touched item that has none, in one step.
function taskList(ctx: Ctx): void {
  const view = ctx.get(editorViewCtx);
  const state = view.state;
  const item = listItemSchema.type(ctx);
  const bullet = bulletListSchema.type(ctx);
  const { $from } = state.selection;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type === item && node.attrs.checked != null) {
      ctx.get(commandsCtx).call(liftListItemCommand.key);
      return;
    }
  }
  let tr: Transaction = state.tr;
  // Where no bullet list can be made (the first item of an ordered list),
  // the items already there get their boxes.
  if (!enclosedBy($from, bullet)) wrapInList(bullet)(state, (wrapped) => (tr = wrapped));
  const { from, to } = tr.selection;
  tr.doc.nodesBetween(from, to, (node, pos) => {
    if (node.type !== item) return true;
    // An item counts as touched when its own first block meets the selection.
    const first = node.firstChild;
    const start = pos + 1;
    const end = start + (first?.nodeSize ?? 0);
    if (node.attrs.checked == null && end >= from && start <= to) {
      tr.setNodeMarkup(pos, undefined, { ...node.attrs, checked: false });
    }
    return true;
  });
  if (tr.docChanged) view.dispatch(tr);
}

/// Applies one format by name to the current block or selection; unknown
/// names, and any name on a read-only document, do nothing.
export function applyFormat(ctx: Ctx, name: string): void {
  const view = ctx.get(editorViewCtx);
  // A read-only document takes no format: commands would change it even
  // where typing cannot.
  if (!view.editable) return;
  takeUpShownSelection(view);
  const commands = ctx.get(commandsCtx);
  const heading = /^h([1-6])$/.exec(name);
  if (heading) {
    commands.call(wrapInHeadingCommand.key, Number(heading[1]));
    return;
  }
  const { $from } = view.state.selection;
  switch (name) {
    case "paragraph":
      commands.call(turnIntoTextCommand.key);
      return;
    case "promote-heading":
      shiftHeading(ctx, -1);
      return;
    case "demote-heading":
      shiftHeading(ctx, 1);
      return;
    case "blockquote": {
      const quote = blockquoteSchema.type(ctx);
      if (enclosedBy($from, quote)) {
        const tr = liftOutOfQuotes(view.state, quote);
        if (tr) view.dispatch(tr.scrollIntoView());
      } else {
        commands.call(wrapInBlockquoteCommand.key);
      }
      return;
    }
    case "ordered-list":
      commands.call(enclosedBy($from, orderedListSchema.type(ctx)) ? liftListItemCommand.key : wrapInOrderedListCommand.key);
      return;
    case "bullet-list":
      commands.call(enclosedBy($from, bulletListSchema.type(ctx)) ? liftListItemCommand.key : wrapInBulletListCommand.key);
      return;
    case "task-list":
      taskList(ctx);
      return;
    case "code-block":
      commands.call(createCodeBlockCommand.key);
      return;
    case "table":
      commands.call(insertTableCommand.key, { row: 2, col: 3 });
      return;
    case "hr":
      commands.call(insertHrCommand.key);
      return;
    case "bold":
      commands.call(toggleStrongCommand.key);
      return;
    case "italic":
      commands.call(toggleEmphasisCommand.key);
      return;
    case "inline-code":
      commands.call(toggleInlineCodeCommand.key);
      return;
    case "strike":
      commands.call(toggleStrikethroughCommand.key);
      return;
    default:
      return;
  }
}
