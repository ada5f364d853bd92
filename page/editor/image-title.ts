/// Images whose Markdown carries no title get the empty title, so that the
/// kit's image nodes never see a missing one.

import { $remark } from "@milkdown/kit/utils";

interface TreeNode {
  type: string;
  title?: string | null;
  children?: TreeNode[];
}

export function fillImageTitles(node: TreeNode): void {
  if ((node.type === "image" || node.type === "image-block") && node.title == null) node.title = "";
  node.children?.forEach(fillImageTitles);
}

export const fixImageTitle = $remark("quillbox-fix-image-title", () => () => (tree: TreeNode) => fillImageTitles(tree));
