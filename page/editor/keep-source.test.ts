// @vitest-environment jsdom
import { TextSelection } from "@milkdown/kit/prose/state";
import { describe, expect, it } from "vitest";

import { openEditor, typeText } from "./testing/jsdom";

async function appended(text: string): Promise<string> {
  const editor = await openEditor(text);
  try {
    const { view } = editor;
    const end = view.state.doc.content.size;
    const last = view.state.doc.lastChild!;
    if (last.type.name !== "paragraph" || last.content.size) {
      view.dispatch(view.state.tr.insert(end, view.state.schema.nodes.paragraph.create()));
    }
    view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
    typeText(view, "改");
    return editor.handle.getMarkdown();
  } finally {
    await editor.close();
  }
}

describe("explore", () => {
  it.each([
    ["- 甲\n- 乙\n\n---\n\n#### 第四级 ####\n\n| a  | b |\n|:---|--:|\n| 1  | 2 |\n\n行一  \n行二\n\n&copy; [x](/u 'title')\n\n[^1]: 注一\n[^2]: 注二\n"],
    ["一\r\n\r\n- 乙\r\n"],
    ["\uFEFF# 标题\n\n正文\n"],
    ["[foo]: /url\n\n[foo] 段\n"],
    ["```\nfoo"],
    ["前**“引号”**后。\n"],
  ])("%j", async (text) => {
    const saved = await appended(text);
    console.log(JSON.stringify(text), "=>", JSON.stringify(saved));
  });
});
