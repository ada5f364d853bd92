/// Input rules act on what the author types. The kit also runs them when
/// Enter is pressed, on the text before the caret: pressed at the end of a
/// paragraph that was opened holding only `-` (written `*-*` or `\-`), that
/// turned the paragraph into an empty bullet and lost the `-`. Here Enter
/// runs no input rule in a text block that is still as it was opened.

import { editorStateOptionsCtx, inputRulesCtx } from "@milkdown/kit/core";
import type { Ctx } from "@milkdown/kit/ctx";
import { customInputRules, customInputRulesKey } from "@milkdown/kit/prose";
import { InputRule } from "@milkdown/kit/prose/inputrules";
import type { Node as ProseNode } from "@milkdown/kit/prose/model";
import type { EditorState, Plugin, Transaction } from "@milkdown/kit/prose/state";

type RuleHandler = (state: EditorState, match: RegExpMatchArray, start: number, end: number) => Transaction | null;
interface RuleInternals {
  match: RegExp;
  handler: RuleHandler;
  undoable?: boolean;
  inCode?: boolean | "only";
  inCodeMark?: boolean;
}

/// `rule`, except that a run started by Enter (the match ends with the
/// line break) in one of the `opened` text blocks does nothing.
export function typedOnly(rule: InputRule, opened: WeakSet<ProseNode>): InputRule {
  const inner = rule as unknown as RuleInternals;
  return new InputRule(
    inner.match,
    (state, match, start, end) => {
      if (match[0].endsWith("\n") && opened.has(state.doc.resolve(start).parent)) return null;
      return inner.handler(state, match, start, end);
    },
    { undoable: inner.undoable, inCode: inner.inCode, inCodeMark: inner.inCodeMark },
  );
}

/// Puts the kit's input rules back in place, each made `typedOnly` with
/// respect to the text blocks of the document as it was opened (an edited
/// block is a new node, so the rules apply to it again).
export function inputRulesForTypedText(ctx: Ctx): void {
  ctx.update(editorStateOptionsCtx, (previous) => (options) => {
    const next = previous(options);
    const opened = new WeakSet<ProseNode>();
    next.doc?.descendants((node) => {
      if (node.isTextblock) opened.add(node);
      return !node.isTextblock;
    });
    const rules = ctx.get(inputRulesCtx).map((rule) => typedOnly(rule, opened));
    const plugins = (next.plugins ?? []).map((plugin: Plugin) =>
      (plugin.spec.key as unknown) === customInputRulesKey ? customInputRules({ rules }) : plugin,
    );
    return { ...next, plugins };
  });
}
