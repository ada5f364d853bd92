// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { AISettingsTab } from "./AISettingsTab";
import { CardReader } from "./CardReader";
import { FloatingToolbar } from "./FloatingToolbar";
import { PromptLibraryTab } from "./PromptLibraryTab";
import { PromptPalette } from "./PromptPalette";
import { builtinPrompts, type PromptRecord } from "./prompts";
import type { ReviewCard } from "./review";
import { ReviewCardView } from "./ReviewCardView";
import type { AISettings } from "./settings";
import { click, key, mount, texts, type } from "./testing/dom";

afterEach(() => {
  document.body.innerHTML = "";
});

const card = (fields: Partial<ReviewCard> = {}): ReviewCard => ({
  id: "card-1-a",
  promptName: "证据检查",
  quote: "选中的段落",
  content: "",
  reasoning: "",
  status: "streaming",
  collapsed: false,
  materialsCount: 0,
  insertable: false,
  ...fields,
});

const actions = () => ({
  onRetry: vi.fn(),
  onDelete: vi.fn(),
  onToggle: vi.fn(),
  onSave: vi.fn(),
  onExpand: vi.fn(),
  onInsert: vi.fn(),
});

const buttons = (root: ParentNode) => [...root.querySelectorAll<HTMLButtonElement>(".card-actions button")].map((b) => [b.textContent, b.disabled, b.title]);

describe("review card", () => {
  it.each([
    {
      name: "streaming, nothing yet",
      card: card(),
      head: ["▾", "证据检查", "生成中…"],
      buttons: [["复制", true, ""], ["保存", true, "保存到文章同级目录"], ["重新评审", false, ""], ["删除", false, ""]],
    },
    {
      name: "done writing card with materials",
      card: card({ status: "done", content: "段落", insertable: true, materialsCount: 3 }),
      head: ["▾", "证据检查", "素材×3", "⤢"],
      buttons: [["复制", false, ""], ["插入正文", false, "把这段文字插入到正文光标位置"], ["保存", false, "保存到文章同级目录"], ["重新评审", false, ""], ["删除", false, ""]],
    },
    {
      name: "inserted and saved",
      card: card({ status: "done", content: "段落", insertable: true, inserted: true, savedTo: "/w/a.reviews/x.md" }),
      head: ["▾", "证据检查", "⤢"],
      buttons: [["复制", false, ""], ["已插入", true, "已插入到正文"], ["已保存", true, "已保存：/w/a.reviews/x.md"], ["重新评审", false, ""], ["删除", false, ""]],
    },
    {
      name: "a streaming writing card offers no insert",
      card: card({ content: "写到一半", insertable: true }),
      head: ["▾", "证据检查", "生成中…", "⤢"],
      buttons: [["复制", false, ""], ["保存", false, "保存到文章同级目录"], ["重新评审", false, ""], ["删除", false, ""]],
    },
    {
      name: "error, collapsed",
      card: card({ status: "error", error: "请求失败 HTTP 500：x", collapsed: true }),
      head: ["▸", "证据检查", "失败"],
      buttons: [["复制", true, ""], ["保存", true, "保存到文章同级目录"], ["重新评审", false, ""], ["删除", false, ""]],
    },
  ])("$name", ({ card: c, head, buttons: want }) => {
    const view = mount(<ReviewCardView card={c} actions={actions()} />);
    expect(texts(view.$$(".card-head > *"))).toEqual(head);
    expect(buttons(view.container)).toEqual(want);
    expect(view.$(".challenge-card").classList.contains("collapsed")).toBe(c.collapsed);
    expect(!!view.$(".card-body")).toBe(!c.collapsed);
  });

  it("shows the body parts: reasoning closed, error message or answer, empty-answer notice", () => {
    const error = mount(<ReviewCardView card={card({ status: "error", error: "" })} actions={actions()} />);
    expect(error.$(".card-error-body").textContent).toBe("请求失败");
    const empty = mount(<ReviewCardView card={card({ status: "done", reasoning: "想\n了", error: "（模型只返回了思考过程…）" })} actions={actions()} />);
    expect(empty.$<HTMLDetailsElement>("details.card-reasoning").open).toBe(false);
    expect(empty.$(".card-reasoning summary").textContent).toBe("思考过程");
    expect(empty.$(".card-reasoning-body").textContent).toBe("想\n了");
    expect(empty.$(".card-error-body").textContent).toBe("（模型只返回了思考过程…）");
    const answer = mount(<ReviewCardView card={card({ status: "done", content: "**重点**\n下一行<img src=x onerror=alert(1)>" })} actions={actions()} />);
    expect(answer.$(".card-content.markdown-body").innerHTML).toContain("<strong>重点</strong><br>下一行<img src=\"x\">");
    expect(answer.container.querySelector(".card-error-body")).toBeNull();
    const cut = mount(<ReviewCardView card={card({ status: "done", content: "半截回答", error: "连接在回答结束前中断" })} actions={actions()} />);
    expect([cut.$(".card-content").textContent!.trim(), cut.$(".card-error-body").textContent]).toEqual(["半截回答", "连接在回答结束前中断"]);
  });

  it("says when the quote was longer than a prompt takes", () => {
    expect(mount(<ReviewCardView card={card({ quoteCut: true })} actions={actions()} />).$(".card-note").textContent).toBe("选文超过 10 万字，只有前 10 万字送去了评审。");
    expect(mount(<ReviewCardView card={card()} actions={actions()} />).container.querySelector(".card-note")).toBeNull();
  });

  it("cuts the quote at 140 characters", () => {
    const long = "字".repeat(141);
    expect(mount(<ReviewCardView card={card({ quote: long })} actions={actions()} />).$(".card-quote").textContent).toBe("字".repeat(140) + "…");
    expect(mount(<ReviewCardView card={card({ quote: "字".repeat(140) })} actions={actions()} />).$(".card-quote").textContent).toBe("字".repeat(140));
  });

  it("sends each action with its card", () => {
    const a = actions();
    const c = card({ status: "done", content: "x", insertable: true });
    const view = mount(<ReviewCardView card={c} actions={a} />);
    click(view.$(".card-collapse-btn"));
    click(view.$(".card-expand-btn"));
    for (const b of view.$$(".card-actions button").slice(1)) click(b);
    for (const fn of [a.onToggle, a.onExpand, a.onInsert, a.onSave, a.onRetry, a.onDelete]) expect(fn).toHaveBeenCalledWith(c);
  });
});

describe("card reader", () => {
  it("follows the card, and closes on Escape or a press outside", () => {
    const onClose = vi.fn();
    const streaming = card({ quote: "整段引文".repeat(50), content: "第一段" });
    const view = mount(<CardReader card={streaming} onClose={onClose} />);
    const reader = () => document.querySelector(".reading-modal")!;
    expect(reader().querySelector(".reading-head")!.textContent).toContain("生成中…");
    expect(reader().querySelector(".reading-quote")!.textContent).toBe("整段引文".repeat(50));
    view.rerender(<CardReader card={{ ...streaming, content: "第一段\n\n第二段", status: "done", reasoning: "r" }} onClose={onClose} />);
    expect(reader().querySelector(".reading-content")!.textContent).toContain("第二段");
    expect(reader().querySelector(".reading-head")!.textContent).not.toContain("生成中…");
    expect(reader().querySelector("details.card-reasoning")).not.toBeNull();
    click(reader());
    expect(onClose).not.toHaveBeenCalled();
    key(document.body, "Escape");
    click(view.$(".reading-overlay"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("disables copy while there is no content", () => {
    const view = mount(<CardReader card={card()} onClose={() => {}} />);
    expect(texts(view.$$(".reading-head button"))).toEqual(["复制", "关闭"]);
    expect(view.$<HTMLButtonElement>(".reading-head button").disabled).toBe(true);
  });
});

describe("floating toolbar", () => {
  it("shows the first five prompts and 更多…, without taking the selection", () => {
    const onPick = vi.fn();
    const onMore = vi.fn();
    const prompts = builtinPrompts();
    const view = mount(<FloatingToolbar top={120} left={40} prompts={prompts} onPick={onPick} onMore={onMore} />);
    const bar = view.$(".floating-toolbar");
    expect([bar.style.top, bar.style.left]).toEqual(["120px", "40px"]);
    expect(texts(view.$$(".flt-btn"))).toEqual(["调查研究", "证据检查", "反方辩手", "洞察还是共识", "陈词滥调检测", "更多…"]);
    expect(view.$(".flt-more").title).toBe("更多诘问 (⌘J)");
    expect(view.$$(".flt-btn")[1].title).toBe("证据检查");
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    view.$$(".flt-btn")[0].dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    click(view.$$(".flt-btn")[2]);
    click(view.$(".flt-more"));
    expect(onPick).toHaveBeenCalledWith(prompts[2]);
    expect(onMore).toHaveBeenCalledTimes(1);
  });
});

describe("prompt palette", () => {
  const prompts: PromptRecord[] = [...builtinPrompts(), { id: "custom-1", name: "Reader 视角", template: "t", builtin: false }];

  it("filters, moves, picks and closes from the search field", () => {
    const onPick = vi.fn();
    const onClose = vi.fn();
    const view = mount(<PromptPalette prompts={prompts} onPick={onPick} onClose={onClose} />);
    const input = view.$<HTMLInputElement>(".palette-input");
    expect(document.activeElement).toBe(input);
    expect(input.placeholder).toBe("搜索诘问…");
    expect(view.$$(".palette-item")).toHaveLength(9);
    expect(texts(view.$$(".palette-item-tag"))).toHaveLength(8);

    key(input, "ArrowDown");
    key(input, "ArrowDown");
    expect(view.$(".palette-item.active .palette-item-name").textContent).toBe("反方辩手");
    type(input, "READER");
    expect(texts(view.$$(".palette-item-name"))).toEqual(["Reader 视角"]);
    expect(view.$(".palette-item").classList.contains("active")).toBe(true);
    key(input, "ArrowDown");
    key(input, "Enter");
    expect(onPick).toHaveBeenLastCalledWith(prompts[8]);

    type(input, "没有这个");
    expect(view.$(".palette-empty").textContent).toBe("没有匹配的诘问");
    key(input, "Enter");
    expect(onPick).toHaveBeenCalledTimes(1);
    key(input, "Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("hover makes an entry active, a click picks it, a press outside closes", () => {
    const onPick = vi.fn();
    const onClose = vi.fn();
    const view = mount(<PromptPalette prompts={prompts} onPick={onPick} onClose={onClose} />);
    const third = view.$$(".palette-item")[2];
    third.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    click(third);
    expect(onPick).toHaveBeenCalledWith(prompts[2]);
    click(view.$(".palette"));
    expect(onClose).not.toHaveBeenCalled();
    click(view.$(".palette-overlay"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("settings tabs", () => {
  it("AI tab edits the three fields and offers the model suggestions", () => {
    let draft: AISettings = { baseUrl: "https://h", apiKey: "sk", model: "glm-5.3-flash" };
    const view = mount(<AISettingsTab draft={draft} onChange={(d) => (draft = d)} />);
    expect(texts(view.$$(".ai-field-label"))).toEqual(["API Base URL（完整 chat completions 端点）", "API Key", "默认模型（可输入自定义模型名）"]);
    expect(view.$(".ai-field-hint").textContent).toBe("只填到域名或 /v1 时，保存会自动补全 /chat/completions");
    expect(view.$<HTMLInputElement>(".ai-api-key").type).toBe("password");
    expect(view.$<HTMLInputElement>(".ai-model").getAttribute("list")).toBe("quillbox-models");
    expect(view.$$("#quillbox-models option").map((o) => o.getAttribute("value"))).toEqual(["glm-5.3-flash", "deepseek-v4-flash", "deepseek-flash", "glm-5.2"]);
    type(view.$(".ai-base-url"), "https://api.example.com/v1/");
    expect(draft).toEqual({ baseUrl: "https://api.example.com/v1/", apiKey: "sk", model: "glm-5.3-flash" });
  });

  it.each([
    { name: "a key that could not be read", draft: { apiKey: "", keyUnreadable: "系统钥匙串没有应答" }, note: true },
    { name: "a key typed anew over an unreadable one", draft: { apiKey: "sk-new", keyUnreadable: "系统钥匙串没有应答" }, note: false },
    { name: "no key stored", draft: { apiKey: "" }, note: false },
  ])("AI tab, $name", ({ draft, note }) => {
    const view = mount(<AISettingsTab draft={{ baseUrl: "https://h", model: "m", ...draft }} onChange={() => {}} />);
    const hint = view.container.querySelector(".ai-key-unreadable");
    expect(!!hint).toBe(note);
    if (note) expect(hint!.textContent).toMatch(/^无法从系统钥匙串读取已保存的 API Key（系统钥匙串没有应答）。.*保存其他设置不会删除/);
  });

  it("library tab reorders, edits, deletes, adds and restores", () => {
    let library: PromptRecord[] = builtinPrompts().slice(0, 3);
    const answers: boolean[] = [false, true];
    const questions: string[] = [];
    const confirm = (q: string) => {
      questions.push(q);
      return answers.shift()!;
    };
    const view = mount(<PromptLibraryTab draft={library} onChange={(l) => (library = l)} confirm={confirm} />);
    const redraw = () => view.rerender(<PromptLibraryTab draft={library} onChange={(l) => (library = l)} confirm={confirm} />);
    const rows = () => view.$$(".custom-prompt-row");
    const names = () => texts(view.$$(".prompt-row-name"));

    expect(view.$(".prompt-hint").textContent).toContain("其余进 ⌘J 面板。 模板支持 {{selection}}（选中段落）和 {{document}}（全文");
    expect(texts(view.$$(".prompt-hint code"))).toEqual(["{{selection}}", "{{document}}"]);
    expect(view.$$(".prompt-badge")).toHaveLength(1); // the research analyst has its own persona
    expect(rows()[0].querySelector<HTMLButtonElement>("[title='上移']")!.disabled).toBe(true);
    expect(rows()[2].querySelector<HTMLButtonElement>("[title='下移']")!.disabled).toBe(true);

    click(rows()[0].querySelector("[title='下移']")!);
    redraw();
    expect(names()).toEqual(["证据检查", "调查研究", "反方辩手"]);

    // edit the second row; deleting it empties the form
    click([...rows()[1].querySelectorAll("button")].find((b) => b.textContent === "编辑")!);
    expect(view.$<HTMLInputElement>(".prompt-draft-name").value).toBe("调查研究");
    expect(texts(view.$$(".prompt-draft-actions button"))).toEqual(["保存修改", "取消编辑", "恢复默认诘问库"]);
    type(view.$(".prompt-draft-system"), "   ");
    type(view.$(".prompt-draft-name"), " 调研 ");
    click(view.$(".prompt-draft-actions .primary-btn"));
    redraw();
    expect(names()).toEqual(["证据检查", "调研", "反方辩手"]);
    expect(library[1]).toMatchObject({ id: "builtin-research", builtin: true });
    expect(library[1].systemPrompt).toBeUndefined();
    expect(view.$<HTMLInputElement>(".prompt-draft-name").value).toBe("");

    // add: disabled until both name and template are there
    const submit = () => view.$<HTMLButtonElement>(".prompt-draft-actions .primary-btn");
    expect(submit().textContent).toBe("新增工具");
    type(view.$(".prompt-draft-name"), "读者视角");
    expect(submit().disabled).toBe(true);
    type(view.$(".prompt-draft-template"), "{{selection}}");
    click(submit());
    redraw();
    expect(names().at(-1)).toBe("读者视角");
    expect(library.at(-1)!.id).toMatch(/^custom-\d+$/);

    click([...rows()[0].querySelectorAll("button")].find((b) => b.textContent === "删除")!);
    redraw();
    expect(names()).toEqual(["调研", "反方辩手", "读者视角"]);

    const restore = () => click([...view.$$(".prompt-draft-actions button")].find((b) => b.textContent === "恢复默认诘问库")!);
    restore(); // answered Cancel
    redraw();
    expect(names()).toHaveLength(3);
    restore(); // answered OK
    redraw();
    expect(questions).toEqual(["恢复默认诘问库？你的自定义诘问和排序都会被覆盖。", "恢复默认诘问库？你的自定义诘问和排序都会被覆盖。"]);
    expect(library).toEqual(builtinPrompts());

    view.rerender(<PromptLibraryTab draft={[]} onChange={() => {}} confirm={confirm} />);
    expect(view.$(".custom-prompt-list").textContent).toBe("评审库为空，新增一条或恢复默认。");
  });
});
