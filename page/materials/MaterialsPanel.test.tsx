// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { click, mount, settle, texts, type } from "../ai/testing/dom";
import { MaterialsPanel, type MaterialsPanelProps } from "./MaterialsPanel";
import { spliceText, takesOverPaste } from "./paste";
import type { MaterialRecord } from "./store";

afterEach(() => {
  document.body.innerHTML = "";
});

const record = (title: string, source: string, trust = "媒体报道", body = "正文"): MaterialRecord => ({
  title,
  source,
  trust,
  body,
  fileName: title + ".md",
  path: "/w/a.materials/" + title + ".md",
});

function panel(fields: Partial<MaterialsPanelProps> = {}) {
  const props: MaterialsPanelProps = { docPath: "/w/a.md", materials: [], onCreate: async () => true, onDelete: () => {}, ...fields };
  return mount(<MaterialsPanel {...props} />);
}

/// A paste event carrying text and, optionally, files.
function paste(el: HTMLElement, text: string, files = false) {
  const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
  Object.defineProperty(event, "clipboardData", {
    value: {
      getData: (kind: string) => (kind === "text/plain" ? text : ""),
      files: { length: files ? 1 : 0 },
      types: files ? ["Files", "text/plain"] : ["text/plain"],
    },
  });
  act(() => {
    el.dispatchEvent(event);
  });
  return event;
}

describe("paste rule", () => {
  it.each([
    [false, "年报.pdf", true],
    [false, "资料夹", true],
    [true, "", true],
    [true, "https://a.feishu.cn/docx/x", true],
    [false, "", false],
    [false, "/Users/a/年报.pdf", false],
    [false, "https://example.com", false],
    [false, "两行\n文字", false],
    [false, "a://b", false],
  ])("files %s, text %j → takes over %s", (files, text, want) => {
    expect(takesOverPaste(files, text)).toBe(want);
  });

  it.each([
    ["前后", 1, 1, "中", "前中后"],
    ["前选中后", 1, 3, "X", "前X后"],
    ["abc", null, null, "/p", "abc/p"],
  ] as const)("splice %j", (value, start, end, insert, want) => {
    expect(spliceText(value, start, end, insert)).toBe(want);
  });
});

describe("materials panel", () => {
  it("asks to save an untitled document first, and shows nothing else", () => {
    const view = panel({ docPath: null, materials: [record("x", "")] });
    expect(view.container.textContent).toBe("先保存文档才能挂素材。");
    expect(view.$(".side-panel-body > .side-panel-empty")).not.toBeNull();
    expect(view.$$("button")).toHaveLength(0);
  });

  it("shows the empty hint until the form opens", () => {
    const view = panel();
    expect(view.$(".side-panel-empty.material-empty").textContent).toBe("把年报、访谈、报道粘到这里——评审和调研会优先依据它们，而不是模型的记忆。");
    click(view.$(".material-new-btn"));
    expect(view.$(".material-empty")).toBeNull();
    expect(view.$(".material-new-btn")).toBeNull();
    expect(view.$$(".material-form-trust option").map((o) => o.getAttribute("value"))).toEqual(["一手资料", "官方发布", "媒体报道", "二手转述", "传闻"]);
    expect(view.$<HTMLSelectElement>(".material-form-trust").value).toBe("媒体报道");
    expect(view.$<HTMLTextAreaElement>(".material-form-body").rows).toBe(6);
  });

  it("lists materials with source badges, link and preview", async () => {
    const opened: string[] = [];
    const openSource = { open: (a: string) => void opened.push(a), readDir: async () => [] };
    const onDelete = vi.fn();
    const materials = [
      record("本地文件", "/Users/a/年报.pdf", "一手资料", "  第一行\n第二行\n第三行  "),
      record("飞书夹", "https://x.feishu.cn/drive/folder/abc"),
      record("飞书表", "https://x.feishu.cn/sheets/abc"),
      record("网页", "https://example.com/a"),
      record("无来源", ""),
    ];
    const view = panel({ materials, onDelete, openSource });
    const items = view.$$(".material-item");
    expect(items.map((i) => texts([...i.querySelectorAll(".material-item-head > *")]))).toEqual([
      ["本地文件", "本地", "一手资料"],
      ["飞书夹", "飞书", "媒体报道"],
      ["飞书表", "媒体报道"],
      ["网页", "媒体报道"],
      ["无来源", "媒体报道"],
    ]);
    expect(items[0].querySelectorAll<HTMLElement>(".material-trust")[0].title).toBe("/Users/a/年报.pdf");
    expect(items[0].querySelector(".material-preview")!.textContent).toBe("第一行\n第二行\n第三行");
    expect(items[4].querySelector(".material-source")).toBeNull();
    click(items[3].querySelector(".material-source")!);
    await settle();
    expect(opened).toEqual(["https://example.com/a"]);
    click(items[1].querySelector(".material-delete")!);
    expect(onDelete).toHaveBeenCalledWith(materials[1]);
  });

  it("enables save only with a title and a body, sends trimmed fields, and closes on success", async () => {
    const onCreate = vi.fn(async () => true);
    const view = panel({ onCreate });
    click(view.$(".material-new-btn"));
    const save = () => view.$<HTMLButtonElement>(".material-form-submit");
    type(view.$(".material-form-title"), "   ");
    type(view.$(".material-form-source"), " https://x.feishu.cn/docx/a ");
    type(view.$(".material-form-body"), "正文");
    expect(save().disabled).toBe(true);
    type(view.$(".material-form-title"), " 年报 ");
    type(view.$(".material-form-body"), " \n ");
    expect(save().disabled).toBe(true);
    type(view.$(".material-form-body"), " 摘录 ");
    type(view.$(".material-form-trust"), "官方发布");
    expect(save().disabled).toBe(false);
    click(save());
    await settle();
    expect(onCreate).toHaveBeenCalledWith({ title: "年报", source: "https://x.feishu.cn/docx/a", trust: "官方发布", body: "摘录" });
    expect(view.$(".material-form")).toBeNull();
    click(view.$(".material-new-btn"));
    expect([view.$<HTMLInputElement>(".material-form-title").value, view.$<HTMLSelectElement>(".material-form-trust").value]).toEqual(["", "媒体报道"]);
  });

  it("keeps the form filled after a failed save, and saves only once at a time", async () => {
    let answer!: (ok: boolean) => void;
    const onCreate = vi.fn(() => new Promise<boolean>((r) => (answer = r)));
    const view = panel({ onCreate });
    click(view.$(".material-new-btn"));
    type(view.$(".material-form-title"), "年报");
    type(view.$(".material-form-source"), "/x");
    type(view.$(".material-form-body"), "摘录");
    click(view.$(".material-form-submit"));
    expect(view.$<HTMLButtonElement>(".material-form-submit").disabled).toBe(true);
    click(view.$(".material-form-submit"));
    expect(onCreate).toHaveBeenCalledTimes(1);
    await act(async () => answer(false));
    expect(view.$<HTMLButtonElement>(".material-form-submit").disabled).toBe(false);
    expect([".material-form-title", ".material-form-source", ".material-form-body"].map((s) => view.$<HTMLInputElement>(s).value)).toEqual(["年报", "/x", "摘录"]);
  });

  it("cancel resets and closes the form", () => {
    const view = panel();
    click(view.$(".material-new-btn"));
    type(view.$(".material-form-title"), "年报");
    type(view.$(".material-form-trust"), "传闻");
    click([...view.$$(".material-form-actions button")].find((b) => b.textContent === "取消")!);
    click(view.$(".material-new-btn"));
    expect([view.$<HTMLInputElement>(".material-form-title").value, view.$<HTMLSelectElement>(".material-form-trust").value]).toEqual(["", "媒体报道"]);
  });

  it.each([
    { name: "a copied file becomes its full path", text: "年报.pdf", files: true, shell: async () => "/Users/a/年报.pdf", want: "前/Users/a/年报.pdf后", asked: true },
    { name: "a bare word with no file on the clipboard stays the word", text: "年报", files: false, shell: async () => "", want: "前年报后", asked: true },
    { name: "the shell failing inserts the text", text: "年报", files: false, shell: async () => Promise.reject("读取剪贴板失败：x"), want: "前年报后", asked: true },
    { name: "an address pastes normally", text: "https://example.com/a", files: false, shell: async () => "/never", want: null, asked: false },
  ])("paste: $name", async ({ text, files, shell, want, asked }) => {
    const readClipboardFilePath = vi.fn(shell);
    const view = panel({ readClipboardFilePath });
    click(view.$(".material-new-btn"));
    const field = view.$<HTMLInputElement>(".material-form-source");
    type(field, "前后");
    field.setSelectionRange(1, 1);
    const event = paste(field, text, files);
    await settle();
    expect(event.defaultPrevented).toBe(asked);
    expect(readClipboardFilePath).toHaveBeenCalledTimes(asked ? 1 : 0);
    if (want !== null) expect(field.value).toBe(want);
  });
});
