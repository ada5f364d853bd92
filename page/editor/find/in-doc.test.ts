import { describe, expect, it } from "vitest";
import { Schema, type Node as ProseNode } from "@milkdown/kit/prose/model";
import { EditorState } from "@milkdown/kit/prose/state";
import { history, undo } from "@milkdown/kit/prose/history";
import { compileQuery, type FindOptions } from "./core";
import { replaceAll, replaceText, searchDoc } from "./in-doc";

// The shapes the editor's document takes: blocks of text with marks, a
// code block, an inline image and line break, and a wiki link as an atom.
const schema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: { group: "block", content: "inline*" },
    heading: { group: "block", content: "inline*" },
    blockquote: { group: "block", content: "block+" },
    code_block: { group: "block", content: "text*", marks: "", code: true },
    text: { group: "inline" },
    image: { group: "inline", inline: true, attrs: { src: { default: "" } } },
    hardbreak: { group: "inline", inline: true },
    wiki_link: { group: "inline", inline: true, atom: true, attrs: { target: { default: "" } } },
  },
  marks: {
    strong: {},
    em: {},
    link: { attrs: { href: {} }, inclusive: false },
    code: {},
  },
});

const t = (text: string, ...marks: string[]) =>
  schema.text(text, marks.map((m) => (m === "link" ? schema.marks.link.create({ href: "https://example.com/张三" }) : schema.mark(m))));
const p = (...content: ProseNode[]) => schema.node("paragraph", null, content);
const doc = (...blocks: ProseNode[]) => schema.node("doc", null, blocks);

const query = (q: string, o: Partial<FindOptions> = {}) =>
  compileQuery(q, { caseSensitive: false, wholeWord: false, regex: false, ...o })!.query!;

/// Each match as its text, the marks of its first character, and its block's index.
function matches(d: ProseNode, q: string, o: Partial<FindOptions> = {}) {
  return searchDoc(d, query(q, o)).map((m) => [d.textBetween(m.from, m.to), d.nodeAt(m.from)!.marks.map((k) => k.type.name).join("+")]);
}

/// The document's blocks as text with marks written inline: **strong**, *em*, `code`, [link].
function written(d: ProseNode): string[] {
  const out: string[] = [];
  d.descendants((node) => {
    if (!node.isTextblock) return true;
    let s = "";
    node.forEach((child) => {
      if (!child.isText) return void (s += `<${child.type.name}>`);
      let text = child.text!;
      for (const m of child.marks) {
        const w = { strong: ["**", "**"], em: ["*", "*"], code: ["`", "`"], link: ["[", "]"] }[m.type.name]!;
        text = w[0] + text + w[1];
      }
      s += text;
    });
    out.push(s);
    return false;
  });
  return out;
}

const sample = doc(
  schema.node("heading", null, [t("第一章 张三")]),
  p(t("张三说："), t("张", "strong"), t("三"), t("不在。")),
  p(t("他读 "), t("张三", "link"), t(" 的信，信里写着 "), t("zhang_san()", "code"), t("。")),
  p(t("行尾张")),
  p(t("三行首")),
  p(t("图前张"), schema.node("image"), t("三图后"), schema.node("hardbreak"), t("张三")),
  p(t("写给 "), schema.node("wiki_link", { target: "张三" }), t(" 的话")),
  schema.node("code_block", null, [t("let 张三 = 1;")]),
  schema.node("blockquote", null, [p(t("引文里的张三"))]),
);

describe("searching the document", () => {
  it("finds the text as the author sees it, across marks, in links, code spans, code blocks and quotations", () => {
    expect(matches(sample, "张三")).toEqual([
      ["张三", ""], // heading
      ["张三", ""],
      ["张三", "strong"], // the first character is bold, the second not
      ["张三", "link"],
      ["张三", ""], // after a line break, not across the image
      ["张三", ""], // code block
      ["张三", ""], // quotation
    ]);
    expect(matches(sample, "zhang_san", { wholeWord: true })).toEqual([["zhang_san", "code"]]);
  });

  it("never joins two blocks, nor the text on the two sides of an image or a wiki link", () => {
    expect(matches(sample, "张三行")).toEqual([]);
    expect(matches(sample, "行尾张")).toEqual([["行尾张", ""]]);
    expect(matches(sample, "三行首")).toEqual([["三行首", ""]]);
    expect(matches(sample, "张.三", { regex: true })).toEqual([]);
    expect(matches(sample, "写给 . 的", { regex: true })).toEqual([]);
    // ^ and $ are a block's start and end.
    expect(matches(sample, "^三", { regex: true })).toEqual([["三", ""]]);
    expect(matches(sample, "张$", { regex: true })).toEqual([["张", ""]]);
  });

  it("does not change the document", () => {
    const before = sample.toJSON();
    searchDoc(sample, query("张三"));
    expect(sample.toJSON()).toEqual(before);
  });

  it("counts 10,000 matches over many blocks", () => {
    const many = doc(...Array.from({ length: 2_000 }, (_, i) => p(t(`第${i}段：的地得的地得的地得的地得的地得。`))));
    const found = searchDoc(many, query("的"));
    expect(found).toHaveLength(10_000);
    expect(found[9_999].from).toBeGreaterThan(found[0].from);
  });
});

describe("replacing in the document", () => {
  const stateOf = (d: ProseNode) => EditorState.create({ doc: d, plugins: [history()] });

  it("keeps the marks of the text it replaces, changing only what differs", () => {
    const cases: [ProseNode, string, string, string[]][] = [
      [doc(p(t("张", "strong"), t("三来了"))), "张三", "张四", ["**张**四来了"]],
      [doc(p(t("见 "), t("张三", "link"), t("。"))), "张三", "李四", ["见 [李四]。"]],
      [doc(p(t("调用 "), t("zhang()", "code"))), "zhang", "li", ["调用 `li()`"]],
      [doc(p(t("慢慢的", "em"), t("走"))), "的", "地", ["*慢慢地*走"]],
      [doc(p(t("张三", "strong"))), "张三", "张三丰", ["**张三丰**"]],
      [doc(p(t("张三丰", "em"))), "三丰", "", ["*张*"]],
      [doc(schema.node("code_block", null, [t("a = 张三")])), "张三", "李四", ["a = 李四"]],
    ];
    for (const [d, q, r, expected] of cases) {
      const state = stateOf(d);
      const tr = state.tr;
      const [m] = searchDoc(d, query(q));
      replaceText(tr, m.from, m.to, r);
      expect(written(tr.doc), `${q} → ${r}`).toEqual(expected);
    }
  });

  it("replaces all as one undo step, with expression groups", () => {
    const d = doc(p(t("慢慢的走，"), t("高兴的", "strong"), t("说")), p(t("开心的笑")));
    let state = stateOf(d);
    const q = query("(\\p{Script=Han})的(走|说|笑)", { regex: true });
    const tr = state.tr;
    expect(replaceAll(tr, searchDoc(state.doc, q), "$1地$2", q)).toBe(3);
    state = state.apply(tr);
    expect(written(state.doc)).toEqual(["慢慢地走，**高兴地**说", "开心地笑"]);
    undo(state, (undone) => (state = state.apply(undone)));
    expect(state.doc.eq(d)).toBe(true);
  });
});
