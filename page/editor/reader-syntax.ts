/// The Markdown syntax the editor's reader knows, on its own: the text
/// turned into a Markdown tree, without the editor's changes to the tree or
/// its kinds. Used where the tree is made away from the page's thread (the
/// reading worker); the editor's own reader has the same syntax plug-ins in
/// the same order, which a module test holds the two to.

import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import { unified } from "unified";
import remarkCjkFriendly from "remark-cjk-friendly";
import remarkCjkFriendlyStrikethrough from "remark-cjk-friendly-gfm-strikethrough";

import "./edit-map";

export function syntaxReader() {
  return unified().use(remarkParse).use(remarkGfm).use(remarkMath).use(remarkCjkFriendly).use(remarkCjkFriendlyStrikethrough);
}
