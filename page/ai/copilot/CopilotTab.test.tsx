// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { click, mount, texts } from "../testing/dom";
import type { CopilotCard } from "./copilot";
import { CopilotTab, type CopilotTabProps } from "./CopilotTab";

afterEach(() => {
  document.body.innerHTML = "";
});

const card = (fields: Partial<CopilotCard>): CopilotCard => ({
  id: "cp-1-a",
  kind: "answer",
  trigger: "这个数据从哪里来？",
  content: "",
  reasoning: "",
  status: "streaming",
  createdAt: 1,
  ...fields,
});

const props = (fields: Partial<CopilotTabProps> = {}): CopilotTabProps => ({
  copilotCards: [],
  copilotEnabled: true,
  onToggleCopilotEnabled: vi.fn(),
  copilotMutedCount: 0,
  onUnmuteCopilot: vi.fn(),
  onMuteCopilotKind: vi.fn(),
  onDeleteCopilotCard: vi.fn(),
  ...fields,
});

const headButtons = (root: ParentNode) =>
  [...root.querySelectorAll<HTMLButtonElement>(".cp-head button")].map((b) => [b.className, b.textContent, b.title]);

describe("copilot tab", () => {
  it.each([
    { on: true, muted: 0, head: [["cp-toggle on", "副驾开", "点击关闭副驾"]] },
    { on: false, muted: 2, head: [["cp-toggle", "副驾关", "点击开启副驾"], ["card-btn subtle", "已静音 2 类 · 恢复", "恢复全部静音类型"]] },
  ])("head while on=$on with $muted muted kinds", ({ on, muted, head }) => {
    const p = props({ copilotEnabled: on, copilotMutedCount: muted });
    const v = mount(<CopilotTab {...p} />);
    expect(headButtons(v.container)).toEqual(head);
    expect(v.$(".sp-empty").textContent).toBe("专注写作，我在旁边看着。问一个问题，或者下一个论断——我会递纸条。");
    click(v.$(".cp-toggle"));
    expect(p.onToggleCopilotEnabled).toHaveBeenCalledTimes(1);
    if (muted) {
      click(v.$$(".cp-head button")[1]);
      expect(p.onUnmuteCopilot).toHaveBeenCalledTimes(1);
    }
  });

  it("shows cards newest first with their badges, states and actions", () => {
    const cards = [
      card({ id: "cp-1-a", status: "error", error: "" }),
      card({ id: "cp-2-b", status: "done", content: "**来自**年报。" }),
      card({
        id: "cp-3-c",
        kind: "materials",
        status: "done",
        trigger: "论断。",
        matches: [
          { title: "年报", trust: "一手资料", excerpt: "第一行" },
          { title: "传言", trust: "传闻", excerpt: "" },
        ],
      }),
      card({ id: "cp-4-d", status: "streaming" }),
    ];
    const p = props({ copilotCards: cards });
    const v = mount(<CopilotTab {...p} />);
    const shown = v.$$(".challenge-card.cp-card").map((el) => ({
      id: el.getAttribute("data-card-id"),
      head: texts([...el.querySelectorAll(".card-head > *")]),
      body: el.querySelector(".card-error-body")?.textContent ?? el.querySelector(".card-content")?.innerHTML ?? null,
      buttons: [...el.querySelectorAll<HTMLButtonElement>(".card-actions button")].map((b) => `${b.textContent}${b.disabled ? "(off)" : ""}`),
    }));
    expect(shown).toEqual([
      { id: "cp-4-d", head: ["解答", "思考中…"], body: "", buttons: ["复制(off)", "别再提这类", "删除"] },
      { id: "cp-3-c", head: ["素材"], body: null, buttons: ["别再提这类", "删除"] },
      { id: "cp-2-b", head: ["解答"], body: expect.stringContaining("<strong>来自</strong>年报。"), buttons: ["复制", "别再提这类", "删除"] },
      { id: "cp-1-a", head: ["解答", "失败"], body: "请求失败", buttons: ["复制(off)", "别再提这类", "删除"] },
    ]);
    expect(v.$("[data-card-id='cp-1-a'] .card-status").className).toBe("card-status error");
    expect(v.$$(".cp-match").map((el) => texts([...el.children]))).toEqual([
      ["年报", "一手资料", "第一行"],
      ["传言", "传闻"],
    ]);
    expect(v.$$(".cp-match-title").length).toBe(2);
    expect(v.$$(".cp-match-trust").length).toBe(2);

    const materials = v.$("[data-card-id='cp-3-c']");
    click([...materials.querySelectorAll("button")].find((b) => b.textContent === "别再提这类")!);
    expect(p.onMuteCopilotKind).toHaveBeenCalledWith("materials");
    click([...materials.querySelectorAll("button")].find((b) => b.textContent === "删除")!);
    expect(p.onDeleteCopilotCard).toHaveBeenCalledWith(cards[2]);
  });
});
