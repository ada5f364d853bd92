/// Which of the editor's node and mark kinds a piece of the Markdown tree
/// becomes, found in a list made once per reader.
///
/// The kit's reader looked the kind up for every piece of the tree (every
/// paragraph, text run and mark) by building a new object of all the kinds
/// and a list of its values first: at 100,000 characters some 6 % of the
/// opening, with the garbage it left. The same list, in the same order, is
/// now made once, when the reader is made; the first kind that matches wins,
/// as before, and a piece no kind matches goes to the kit's own lookup, which
/// reports it as it always did.
///
/// The reader made here also notes where each top-level node came from in
/// the text (`source-map.ts`).

import { ParserState } from "@milkdown/kit/transformer";
import type { Schema } from "@milkdown/kit/prose/model";

import { recordSources } from "./source-map";

type TreeNode = { type: string };
type Kind = {
  spec: { parseMarkdown: { match(node: TreeNode): boolean; runner(state: ParserState, node: TreeNode, kind: Kind): void } };
};
type Reader = { next(nodes?: TreeNode | TreeNode[]): Reader; run(remark: unknown, text: string): Reader; toDoc(): unknown };

/// Gives `state` a `next` that finds each piece's kind in `kinds`.
export function matchFromList(state: Reader, kinds: readonly Kind[]): void {
  const kitsNext = state.next;
  state.next = (nodes = []) => {
    for (const node of [nodes].flat()) {
      const kind = kinds.find((k) => k.spec.parseMarkdown.match(node));
      if (kind) kind.spec.parseMarkdown.runner(state as unknown as ParserState, node, kind);
      else kitsNext([node]);
    }
    return state;
  };
}

/// The kinds in the order the kit's lookup tries them.
export function kindsOf(schema: Schema): Kind[] {
  return Object.values({ ...schema.nodes, ...schema.marks }) as unknown as Kind[];
}

(ParserState as unknown as { create: unknown }).create = (schema: Schema, remark: unknown) => {
  const state = new (ParserState as unknown as new (schema: Schema) => Reader)(schema);
  matchFromList(state, kindsOf(schema));
  recordSources(state as unknown as Parameters<typeof recordSources>[0]);
  return (text: string) => {
    state.run(remark, text);
    return state.toDoc();
  };
};
