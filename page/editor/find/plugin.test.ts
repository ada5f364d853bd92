// @vitest-environment jsdom
// The find session on a long document, in a real editor: the keystroke
// finds the current match and those around it, the rest is counted after
// it, and whatever needs every match (moving on, replacing) gets the exact
// list whether or not the count has finished.

import { undo } from "@milkdown/kit/prose/history";
import { TextSelection } from "@milkdown/kit/prose/state";
import { afterEach, describe, expect, it } from "vitest";

import { openEditor, typeText, type OpenEditor } from "../testing/jsdom";
import { compileQuery, type FindOptions } from "./core";
import { searchDoc } from "./in-doc";
import { findSessionIn, SearchWholeUpTo, type FindSession, type FindStatus } from "./plugin";

// Paragraph i holds 张三 (i % 3) times, so the count is known; every tenth
// one has a 第…章 heading before it for the expression.
const Paragraphs = 900;
const paragraph = (i: number) => `第${i}段：` + "张三来了，".repeat(i % 3) + "别的文字填满这一行，让段落有些长度。";
const longText = Array.from({ length: Paragraphs }, (_, i) => (i % 10 === 0 ? `## 第${i / 10}章\n\n` : "") + paragraph(i)).join("\n\n") + "\n";
const expected张三 = Array.from({ length: Paragraphs }, (_, i) => i % 3).reduce((a, b) => a + b, 0);

const query = (q: string, o: Partial<FindOptions> = {}) => compileQuery(q, { caseSensitive: false, wholeWord: false, regex: false, ...o })!.query!;

/// Waits until the session has counted every match.
async function counted(session: FindSession): Promise<FindStatus> {
  for (let i = 0; i < 200 && session.status().counting; i++) await new Promise((r) => setTimeout(r, 10));
  return session.status();
}

/// Puts the caret at the start of the paragraph beginning with `start`.
function caretAt(editor: OpenEditor, start: string): number {
  let at = -1;
  editor.view.state.doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isTextblock && node.textContent.startsWith(start)) at = pos + 1;
    return !node.isTextblock;
  });
  editor.view.dispatch(editor.view.state.tr.setSelection(TextSelection.create(editor.view.state.doc, at)));
  return at;
}

const currentText = (editor: OpenEditor) => editor.root.querySelector(".find-current")?.textContent ?? null;

describe("find in a long document", () => {
  let editor: OpenEditor | null = null;
  afterEach(async () => {
    await editor?.close();
    editor = null;
  });

  it.each([
    ["张三", {}, expected张三],
    ["第\\d+章", { regex: true }, Paragraphs / 10],
    ["没有这样的词", {}, 0],
  ] as const)("%s: the current match at once, the exact count after", async (q, o, total) => {
    editor = await openEditor(longText);
    expect(editor.view.state.doc.content.size).toBeGreaterThan(SearchWholeUpTo);
    const session = findSessionIn(editor.root)!;
    const caret = caretAt(editor, "第600段");
    const compiled = query(q, o);
    const first = session.search(compiled);
    const all = searchDoc(editor.view.state.doc, compiled);
    expect(all.length).toBe(total);
    const want = all.findIndex((m) => m.from >= caret);
    if (total === 0) {
      // Nothing to find leads through the whole document at once.
      expect(first).toEqual({ total: 0, current: 0, counting: false });
      return;
    }
    expect(first.counting).toBe(true);
    expect(first.total).toBeLessThan(total);
    expect(currentText(editor)).toBe(editor.view.state.doc.textBetween(all[want].from, all[want].to));
    expect(await counted(session)).toEqual({ total, current: want + 1, counting: false });
  });

  it("moving on before the count is done counts the rest first, in document order", async () => {
    editor = await openEditor(longText);
    const session = findSessionIn(editor.root)!;
    const caret = caretAt(editor, "第899段");
    const compiled = query("张三");
    const all = searchDoc(editor.view.state.doc, compiled);
    expect(session.search(compiled).counting).toBe(true);
    const last = all.findIndex((m) => m.from >= caret);
    // Forward past the end wraps to the first; back from there is the last.
    expect(session.move()).toEqual({ total: all.length, current: last + 2, counting: false });
    expect(session.move()).toEqual({ total: all.length, current: 1, counting: false });
    expect(session.move(true).current).toBe(all.length);
  });

  it("replace-all before the count is done replaces every match, as one undo step", async () => {
    editor = await openEditor(longText);
    const session = findSessionIn(editor.root)!;
    caretAt(editor, "第450段");
    expect(session.search(query("张三")).counting).toBe(true);
    expect(session.replaceAll("李四")).toBe(expected张三);
    const after = editor.view.state.doc.textContent;
    expect(after).not.toContain("张三");
    expect(after.split("李四").length - 1).toBe(expected张三);
    expect(await counted(session)).toEqual({ total: 0, current: 0, counting: false });
    undo(editor.view.state, editor.view.dispatch);
    expect(editor.view.state.doc.textContent.split("张三").length - 1).toBe(expected张三);
  });

  it("a new query, or typing in the document, while counting: the count that lands is the right one", async () => {
    editor = await openEditor(longText);
    const session = findSessionIn(editor.root)!;
    caretAt(editor, "第300段");
    session.search(query("张三"));
    // The query changes before the first count is done.
    session.search(query("第\\d+章", { regex: true }));
    expect(await counted(session)).toMatchObject({ total: Paragraphs / 10, counting: false });
    session.search(query("张三"));
    // The author types a match where the caret is while the count runs.
    typeText(editor.view, "张三");
    const status = await (async () => {
      for (let i = 0; i < 100; i++) {
        await new Promise((r) => setTimeout(r, 20));
        const s = session.status();
        if (!s.counting && s.total === expected张三 + 1) return s;
      }
      return session.status();
    })();
    expect(status.total).toBe(expected张三 + 1);
    expect(status.total).toBe(searchDoc(editor.view.state.doc, query("张三")).length);
  });
});
