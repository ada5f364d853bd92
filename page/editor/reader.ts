/// How Markdown is read into the editor, where the kit's own reading would
/// show something else than a Markdown reader makes of the text.

import { $remark } from "@milkdown/kit/utils";
import remarkCjkFriendly from "remark-cjk-friendly";
import remarkCjkFriendlyStrikethrough from "remark-cjk-friendly-gfm-strikethrough";

interface TreeNode {
  type: string;
  value?: string;
  children?: TreeNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

const MARKS = new Set(["emphasis", "strong", "delete"]);

/// Emphasis inside emphasis (and strong in strong, strike in strike) is the
/// same mark twice, which the editor cannot hold: closing the inner one
/// closed the outer one too, and the rest of the outer run lost its mark.
/// The inner one is taken out, its content kept.
function flattenSameMarks(node: TreeNode, open: ReadonlySet<string>): void {
  if (!node.children) return;
  const inside = MARKS.has(node.type) ? new Set([...open, node.type]) : open;
  const children: TreeNode[] = [];
  for (const child of node.children) {
    flattenSameMarks(child, inside);
    if (inside.has(child.type) && child.children) children.push(...child.children);
    else children.push(child);
  }
  node.children = children;
}

/// Prepares a freshly read Markdown tree for the editor:
/// - nested same marks are flattened (above);
/// - a code span over several lines is one line, as Markdown reads it (its
///   line breaks are spaces), so editing next to it cannot break it up;
/// - a link without text, which the editor could not show or keep, is kept
///   as the raw Markdown it was written as.
export function prepareTree(tree: TreeNode, source: string): void {
  flattenSameMarks(tree, new Set());
  const visit = (node: TreeNode) => {
    if (node.type === "inlineCode" && node.value) node.value = node.value.replace(/\r\n?|\n/g, " ");
    node.children?.forEach((child, i) => {
      if (child.type === "link" && !child.children?.length) {
        const start = child.position?.start.offset;
        const end = child.position?.end.offset;
        if (start !== undefined && end !== undefined) node.children![i] = { type: "html", value: source.slice(start, end) };
      } else visit(child);
    });
  };
  visit(tree);
}

export const readMarkdownFaithfully = $remark(
  "quillbox-read-faithfully",
  () => () => (tree: TreeNode, file: { value?: unknown }) => prepareTree(tree, String(file.value ?? "")),
);

/// `**`, `*` and `~~` read beside Chinese punctuation as Chinese authors
/// mean them (`前**“引号”**后。` is bold), and written so (the writer's
/// side of these plug-ins comes with them).
export const cjkFriendlyEmphasis = $remark("quillbox-cjk-emphasis", () => remarkCjkFriendly as never);
export const cjkFriendlyStrikethrough = $remark("quillbox-cjk-strikethrough", () => remarkCjkFriendlyStrikethrough as never);
