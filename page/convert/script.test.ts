import { Schema } from "@milkdown/kit/prose/model";
import { history, undo } from "@milkdown/kit/prose/history";
import { EditorState, TextSelection } from "@milkdown/kit/prose/state";
import { describe, expect, it } from "vitest";
import { converterFor } from "./converters";
import { convertTransaction } from "./script";
import { Directions } from "./texts";

const schema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: { group: "block", content: "inline*" },
    code_block: { group: "block", content: "text*", code: true, marks: "" },
    text: { group: "inline" },
    wiki_link: { group: "inline", inline: true, atom: true, attrs: { target: {} } },
  },
  marks: {
    inlineCode: { code: true },
    link: { attrs: { href: {} } },
  },
});

const p = (...inline: any[]) => schema.node("paragraph", null, inline);
const t = (text: string, marks: any[] = []) => schema.text(text, marks);

describe("简繁 conversion", () => {
  it.each<[string, string, string]>([
    ["s2twp", "鼠标和软件的信息", "滑鼠和軟體的資訊"],
    ["s2tw", "软件里的头发", "軟件裡的頭髮"],
    ["s2hk", "软件里的头发", "軟件裏的頭髮"],
    ["s2t", "汉字转换", "漢字轉換"],
    ["tw2sp", "滑鼠和軟體的資訊", "鼠标和软件的信息"],
    ["hk2s", "軟件裏的頭髮", "软件里的头发"],
    ["t2s", "漢字轉換", "汉字转换"],
  ])("%s: %s → %s", (id, from, to) => {
    expect(converterFor(id as never)(from)).toBe(to);
  });

  it("offers the directions it can make", () => {
    for (const d of Directions) expect(typeof converterFor(d.id)("汉")).toBe("string");
  });

  const doc = schema.node("doc", null, [
    p(t("软件"), t("代码", [schema.marks.inlineCode.create()]), t("头发", [schema.marks.link.create({ href: "https://例子.cn/软件" })])),
    schema.node("code_block", null, [t("软件 = 1")]),
    p(t("见"), schema.node("wiki_link", { target: "软件说明" }), t("里")),
  ]);
  const toTw = converterFor("s2tw");

  it("converts the whole document's text, leaving code, link addresses and wiki-link targets, and one undo takes it back", () => {
    let state = EditorState.create({ doc, plugins: [history()] });
    state = state.apply(convertTransaction(state, toTw)!);
    const [first, code, last] = [state.doc.child(0), state.doc.child(1), state.doc.child(2)];
    expect(first.textContent).toBe("軟件代码頭髮");
    expect(first.child(2).marks[0].attrs.href).toBe("https://例子.cn/软件");
    expect(code.textContent).toBe("软件 = 1");
    expect(last.child(1).attrs.target).toBe("软件说明");
    expect(last.textContent).toBe("見裡");
    let back = state;
    undo(state, (tr) => (back = state.apply(tr)));
    expect(back.doc.eq(doc)).toBe(true);
  });

  it("with a selection converts only the selected characters", () => {
    let state = EditorState.create({ doc });
    // "软件代码头发" runs from 1; select "件代码头" (2..6): 头 changes, 软 and 发 stay.
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 2, 6)));
    state = state.apply(convertTransaction(state, toTw)!);
    expect(state.doc.child(0).textContent).toBe("软件代码頭发");
    expect(state.doc.child(2).textContent).toBe("见里");
  });

  it("gives nothing to undo when nothing changes", () => {
    const state = EditorState.create({ doc: schema.node("doc", null, [p(t("abc 123"))]) });
    expect(convertTransaction(state, toTw)).toBeNull();
  });
});
