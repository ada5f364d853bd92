import { describe, expect, it } from "vitest";
import { BLOCKS_TITLE, CUT_NOTE, DOCUMENT_BUDGET, OUTLINE_TITLE, compressDocument, fillTemplate } from "./prompt";

describe("fillTemplate", () => {
  it.each([
    { name: "no placeholders", template: "只看这一句。", selection: "选", document: "文", want: "只看这一句。" },
    { name: "both placeholders", template: "选文：{{selection}}\n全文：{{document}}", selection: "甲", document: "乙", want: "选文：甲\n全文：乙" },
    { name: "two selections", template: "{{selection}}|{{selection}}", selection: "甲", document: "", want: "甲|甲" },
    { name: "a selection containing {{document}} is filled too", template: "[{{selection}}]", selection: "见{{document}}", document: "全文", want: "[见全文]" },
    { name: "replacement patterns are literal", template: "{{selection}}", selection: "$& $1 $$ $'", document: "", want: "$& $1 $$ $'" },
    { name: "no document placeholder sends no document", template: "{{selection}}", selection: "甲", document: "很长的全文", want: "甲" },
  ])("$name", ({ template, selection, document, want }) => {
    expect(fillTemplate(template, selection, document)).toBe(want);
  });

  it("puts a document of exactly 100,000 characters in whole and digests one more", () => {
    const body = "字".repeat(DOCUMENT_BUDGET - 10);
    const whole = "# 第一章\n" + body.slice(0, 40) + "\n# 第二章\n" + body.slice(40);
    const exact = whole.slice(0, DOCUMENT_BUDGET);
    expect(exact.length).toBe(DOCUMENT_BUDGET);
    expect(fillTemplate("{{document}}", "", exact)).toBe(exact);
    const over = exact + "字";
    expect(fillTemplate("{{document}}", "", over)).toBe(compressDocument(over, ""));
    expect(fillTemplate("{{document}}", "", over).startsWith(OUTLINE_TITLE)).toBe(true);
  });
});

describe("compressDocument", () => {
  it("cuts a document without headings to its beginning and adds the note", () => {
    const doc = "没有标题的长文。".repeat(20_000);
    expect(compressDocument(doc, "")).toBe(doc.slice(0, DOCUMENT_BUDGET) + "\n\n" + CUT_NOTE);
  });

  it("treats a document with only one non-empty section like one without headings", () => {
    const doc = "# 唯一\n" + "正".repeat(120_000) + "\n## 空节\n\n   \n";
    expect(compressDocument(doc, "")).toBe(doc.slice(0, DOCUMENT_BUDGET) + "\n\n" + CUT_NOTE);
  });

  it("builds the outline and blocks, dropping empty sections", () => {
    const doc = ["前言一句。", "# 第一章 缘起", "短的正文。", "##   ", "第二节正文", "####### 七个井号不是标题", "#没有空白也不是", "### 空章", "   ", "## 尾声", "乙".repeat(301)].join("\n");
    expect(compressDocument(doc, "")).toBe(
      [
        OUTLINE_TITLE,
        "- （开头）",
        "- 第一章 缘起",
        "- ##",
        "- 尾声",
        "",
        BLOCKS_TITLE,
        "\n## （开头）\n前言一句。",
        "\n## 第一章 缘起\n短的正文。",
        "\n## ##\n第二节正文\n####### 七个井号不是标题\n#没有空白也不是",
        "\n## 尾声\n" + "乙".repeat(300) + " ……",
      ].join("\n"),
    );
  });

  it("keeps the selected section whole even when it alone exceeds the budget", () => {
    const big = "核心论证".repeat(30_000); // 120,000 characters
    const doc = ["# 甲", "甲".repeat(400), "# 乙", big, "# 丙", "丙丙"].join("\n");
    const digest = compressDocument(doc, "核心论证核心论证");
    expect(digest).toContain("\n## 乙\n" + big);
    expect(digest).toContain("\n## 甲\n" + "甲".repeat(300) + " ……");
    // the budget is spent by the selected block; later blocks no longer fit
    expect(digest).not.toContain("## 丙\n");
    expect(digest).toContain("- 丙");
  });

  it("finds the selected section by the first 60 characters of the selection", () => {
    const tail = "第二章的关键句子" + "。".repeat(80);
    const doc = ["# 一", "无关".repeat(200), "# 二", tail].join("\n");
    const selection = tail + "（后面是选区里多出来、正文中没有的文字）";
    expect(compressDocument(doc, selection)).toContain("\n## 二\n" + tail);
  });

  it("skips blocks that no longer fit, taking later ones that do", () => {
    // 12 sections of 300 characters fit easily: every excerpt is taken
    const small = Array.from({ length: 12 }, (_, i) => `# 节${i}\n${"字".repeat(300)}`).join("\n");
    expect(compressDocument(small, "").match(/\n## 节/g)).toHaveLength(12);

    // the selected section uses nearly all the budget: a later excerpt that does not fit is skipped,
    // a shorter one after it still goes in
    const selected = "选".repeat(DOCUMENT_BUDGET - 100);
    const doc = ["# 大", selected, "# 长", "长".repeat(400), "# 短", "短短"].join("\n");
    const digest = compressDocument(doc, "选选选");
    expect(digest).not.toContain("\n## 长\n");
    expect(digest).toContain("\n## 短\n短短");
  });
});
