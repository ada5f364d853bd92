/// Wiki links in the Markdown text: "[[" target "]]". The parser's text
/// items are split into `wikiLink` items, and `wikiLink` items are written
/// back literally, without escaping.

/// One match: "[[", one or more characters other than "[" and "]", "]]".
const WIKI_LINK = /\[\[([^[\]]+)\]\]/g;

/// The name a link's target leads to: the target without white space around
/// it. The one rule for the editor's marks and clicks, backlinks and the graph.
export function wikiLinkName(target: string): string {
  return target.trim();
}

export type WikiLinkPiece = { type: "text"; value: string } | { type: "wikiLink"; value: string };

/// Splits a text into plain runs and links; a link's value is the text
/// between its brackets, untrimmed. Empty runs are left out.
export function splitWikiLinks(text: string): WikiLinkPiece[] {
  const pieces: WikiLinkPiece[] = [];
  let last = 0;
  for (const match of text.matchAll(WIKI_LINK)) {
    const at = match.index!;
    if (at > last) pieces.push({ type: "text", value: text.slice(last, at) });
    pieces.push({ type: "wikiLink", value: match[1] });
    last = at + match[0].length;
  }
  if (last < text.length) pieces.push({ type: "text", value: text.slice(last) });
  return pieces;
}

interface TreeNode {
  type: string;
  value?: string;
  children?: TreeNode[];
}

/// Replaces, at any depth, every text item holding a link by its pieces.
/// Code and inline code carry their text as `value` of their own kind and
/// are never split.
export function splitWikiLinksInTree(tree: TreeNode): void {
  const children = tree.children;
  if (!children) return;
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.type === "text") {
      if (!child.value || !child.value.includes("[[")) continue;
      const pieces = splitWikiLinks(child.value);
      if (pieces.length === 1 && pieces[0].type === "text") continue;
      children.splice(i, 1, ...pieces);
      i += pieces.length - 1;
    } else {
      splitWikiLinksInTree(child);
    }
  }
}

/// The remark side of wiki links, for the kit's Markdown processor: the
/// split after parsing, and the writer for `wikiLink` items.
export function remarkWikiLink(this: { data(key: string): unknown; data(key: string, value: unknown): void }) {
  const extensions = (this.data("toMarkdownExtensions") as unknown[] | undefined) ?? [];
  extensions.push({
    handlers: {
      wikiLink: (node: { value?: string }) => `[[${node.value ?? ""}]]`,
    },
  });
  this.data("toMarkdownExtensions", extensions);
  return (tree: TreeNode) => splitWikiLinksInTree(tree);
}
