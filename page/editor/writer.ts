/// How edited documents are written back, where the kit's own writing would
/// lose what the author wrote.

import { remarkStringifyOptionsCtx } from "@milkdown/kit/core";
import type { Ctx } from "@milkdown/kit/ctx";

import { splitWikiLinks } from "./wiki-link/syntax";

type Handler = (node: { type: string; value?: string }, parent: unknown, state: unknown, info: WriteInfo) => string;
interface WriteInfo {
  before: string;
  after: string;
  [key: string]: unknown;
}

/// Text that reads as a wiki link ("[[" name "]]", including one typed too
/// long to become a link as it was typed) is written as it is, so that it is
/// a link when the document is opened again; the rest of the text is written
/// by `write`.
export function writeTextKeepingLinks(write: Handler): Handler {
  return (node, parent, state, info) => {
    const value = node.value ?? "";
    if (!value.includes("[[")) return write(node, parent, state, info);
    const pieces = splitWikiLinks(value);
    if (pieces.every((piece) => piece.type === "text")) return write(node, parent, state, info);
    return pieces
      .map((piece, i) => {
        if (piece.type === "wikiLink") return `[[${piece.value}]]`;
        const before = i > 0 ? "]" : info.before;
        const after = i < pieces.length - 1 ? "[" : info.after;
        return write({ ...node, value: piece.value }, parent, state, { ...info, before, after });
      })
      .join("");
  };
}

/// Puts the writer's rules in place of the kit's where the kit's would lose
/// something:
/// - bold and italic: the kit writes `前**“引号”**后`, which Markdown does
///   not read as bold (a marker between a letter and punctuation does not
///   open or close), so after a save and a reopen the bold is gone and the
///   asterisks show. The Markdown writer's own rules write the neighbouring
///   character as a character reference (`&#x540E;`) exactly where needed.
/// - text holding "[[…]]" is written without escaping the brackets.
export function configureWriter(ctx: Ctx): void {
  ctx.update(remarkStringifyOptionsCtx, (options) => {
    const handlers = { ...(options.handlers ?? {}) } as Record<string, unknown>;
    delete handlers.strong;
    delete handlers.emphasis;
    const text = handlers.text as Handler | undefined;
    if (text) handlers.text = writeTextKeepingLinks(text);
    return { ...options, handlers } as typeof options;
  });
}
