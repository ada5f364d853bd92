// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { click, mount, type } from "../ai/testing/dom";
import { ExportDialog } from "./ExportDialog";
import { IgniteOverlay, IgnitePanel } from "./Ignite";
import { Journal, type JournalHost } from "./journal";
import { ReviewCardView, type CardActions } from "../ai/ReviewCardView";
import type { ReviewCard } from "../ai/review";
import { JournalPanel, type JournalPanelProps } from "./JournalPanel";
import { MemoryStore, fakeChat, seeded } from "./testing/support";

afterEach(() => {
  document.body.innerHTML = "";
});

const WS = "/w";
const entry = (date: string) => ({ date, path: `${WS}/journal/${date}.md` });

function panel(props: Partial<JournalPanelProps> = {}) {
  const opened: string[] = [];
  const calls: string[] = [];
  const all: JournalPanelProps = {
    workspace: WS,
    entries: ["2026-03-10", "2026-03-09", "2025-03-10", "2024-03-10"].map(entry),
    currentPath: `${WS}/journal/2026-03-10.md`,
    onOpenToday: () => calls.push("today"),
    onOpenEntry: (p) => opened.push(p),
    onGenerateProfile: () => calls.push("portrait"),
    onExportProfile: () => calls.push("export"),
    onMonthReview: () => calls.push("review"),
    profileReminder: null,
    aiQuestionsEnabled: false,
    onToggleAIQuestions: () => calls.push("ignite"),
    today: "2026-03-10",
    ...props,
  };
  return { view: mount(<JournalPanel {...all} />), opened, calls };
}

describe("the journal tab", () => {
  it.each([
    ["without a workspace", { workspace: null }, ["日记保存在工作区的 journal 目录里。请先在「文件」页打开一个工作区文件夹。"]],
    ["without entries", { entries: [] }, ["还没有日记。点「今天」或按 ⌘D，从一句开始。"]],
  ])("%s shows only its two lines", (_n, props, lines) => {
    const { view } = panel(props);
    expect(view.$$(".jr-empty").map((e) => e.textContent)).toEqual(lines);
    expect(view.$$(".jr-item").length).toBe(0);
  });

  it("lists the entries, marks today and the open one, and lists the same day of earlier years", () => {
    const { view, opened } = panel({ profileReminder: "自我画像已 9 天未更新", aiQuestionsEnabled: true });
    const rows = view.$$(".jr-list > .jr-item");
    expect(rows.map((r) => r.querySelector(".jr-item-date")!.textContent)).toEqual(["2026-03-10", "2026-03-09", "2025-03-10", "2024-03-10"]);
    expect(rows.map((r) => [r.classList.contains("active"), !!r.querySelector(".jr-today-badge")])).toEqual([[true, true], [false, false], [false, false], [false, false]]);
    expect(view.$(".jr-onthisday-title").textContent).toBe("往年的今天");
    expect(view.$$(".jr-onthisday-item .jr-item-date").map((e) => e.textContent)).toEqual(["2025-03-10", "2024-03-10"]);
    expect(view.$(".jr-profile-hint").textContent).toBe("自我画像已 9 天未更新");
    expect(view.$(".jr-ai-toggle").classList.contains("on")).toBe(true);
    expect(view.$$(".jr-tool-btn").map((b) => [b.textContent, b.title])).toEqual([
      ["画像", "读最近 30 篇日记，生成 journal/self.md"],
      ["导出", "把自我画像和任务说明合成提示词，复制给任何智能体"],
      ["回看", "读当月日记做模式识别（结果只进评审卡，不写文件）"],
      ["点火", "开启后，空白日记的点火问题将基于近期日记生成（日记内容会发送到你设置的 AI 端点）"],
    ]);
    click(rows[0]);
    click(rows[1]);
    act(() => void rows[2].dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    act(() => void rows[3].dispatchEvent(new KeyboardEvent("keydown", { key: " ", bubbles: true })));
    expect(opened).toEqual(["2026-03-09", "2025-03-10", "2024-03-10"].map((d) => `${WS}/journal/${d}.md`));
  });

  it("shows no earlier years when the open document is not an entry", () => {
    const { view } = panel({ currentPath: `${WS}/笔记.md` });
    expect(view.$$(".jr-onthisday").length).toBe(0);
  });
});

function journalWith(host: Partial<JournalHost> = {}, listing: string[] = []) {
  const { chat, calls } = fakeChat();
  const full = {
    workspace: () => WS,
    docPath: () => `${WS}/journal/2026-03-10.md`,
    documentKey: () => "k",
    entries: () => [],
    settings: () => ({ baseUrl: "", apiKey: "", model: "" }),
    insertQuote: () => {},
    updateCards: () => {},
    enterRequest: () => {},
    finishRequest: () => {},
    cancelRequest: () => {},
    refreshWorkspace: () => {},
    clearReminder: () => {},
    showSidePanel: () => {},
    openExportDialog: () => {},
    alert: () => {},
    confirm: () => true,
    ...host,
  } as JournalHost;
  const fs = {
    readTextFile: async () => "# 画像\n内容",
    writeTextFile: async () => null,
    readDir: async () => listing.map((name) => ({ name, isFile: true, isDirectory: false })),
  };
  const journal = new Journal(full, { fs, store: new MemoryStore(), streamChat: chat, random: seeded(3), now: () => new Date(2026, 2, 10) });
  return { journal, calls };
}

describe("ignite chips", () => {
  it("put the clicked question into the entry, over the editor and in the side panel", () => {
    const quotes: string[] = [];
    const { journal } = journalWith({ insertQuote: (t) => void quotes.push(t) });
    const overlay = mount(<IgniteOverlay journal={journal} />);
    const side = mount(<IgnitePanel journal={journal} />);
    expect(overlay.container.innerHTML).toBe("");
    act(() => journal.afterSwitch(`${WS}/journal/2026-03-10.md`, ""));
    expect(overlay.$(".jr-ignite-hint").textContent).toBe("今天从哪一句开始都行。");
    expect(side.$(".jr-panel-hint").textContent).toBe("日记是写给自己的。从任何一个问题开始：");
    const chips = overlay.$$(".jr-ignite .jr-chip");
    expect([chips.length, side.$$(".jr-panel-q").length]).toEqual([3, 9]);
    click(chips[1]);
    click(side.$$(".jr-panel-q")[8]);
    expect(quotes).toEqual([chips[1].textContent, side.$$(".jr-panel-q")[8].textContent]);
    const before = chips.map((c) => c.textContent);
    click(overlay.$(".jr-shuffle"));
    expect(overlay.$$(".jr-chip").map((c) => c.textContent)).not.toEqual(before);
  });
});

describe("the export dialog", () => {
  async function settle() {
    await act(async () => {
      for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    });
  }

  it("without a portrait says how to make one", async () => {
    const { journal } = journalWith();
    const view = mount(<ExportDialog journal={journal} onClose={() => {}} />);
    expect(view.$(".jr-modal-empty").textContent).toBe("还没有自我画像。请先在日记列表里点「画像」生成。");
    expect(view.$<HTMLButtonElement>(".jr-modal-head .tb-btn").disabled).toBe(true);
  });

  it("falls back when compiling fails, and selects the preview when the clipboard refuses", async () => {
    const { journal, calls } = journalWith();
    await act(() => journal.openExport());
    const view = mount(<ExportDialog journal={journal} onClose={() => {}} copy={async () => false} />);
    const generate = view.$<HTMLButtonElement>(".primary-btn");
    expect([generate.textContent, generate.disabled]).toEqual(["生成提示词", true]);
    expect(view.$<HTMLTextAreaElement>(".jr-modal-task").placeholder).toBe("例如：帮我规划下个月的写作选题，结合我在意的事和当前的张力。");
    type(view.$<HTMLTextAreaElement>(".jr-modal-task"), " 规划选题 ");
    click(generate);
    expect(view.$(".primary-btn").textContent).toBe("正在编译…");
    await settle();
    calls[0].fail("boom");
    await settle();
    expect(view.$(".primary-btn").textContent).toBe("重新生成");
    expect(view.$$(".jr-modal-label")[1].textContent).toBe("提示词预览（可编辑）——编译失败，已回退为直接拼接");
    const preview = view.$<HTMLTextAreaElement>(".jr-modal-preview");
    expect(preview.value).toBe("（编译失败，已回退为直接拼接）\n\n# 关于我（由长期日记蒸馏，供你更好地理解我的需求）\n\n# 画像\n内容\n\n# 本次任务\n\n规划选题\n");
    click(view.$(".jr-modal-head .tb-btn"));
    await settle();
    expect(document.activeElement).toBe(preview);
    expect([preview.selectionStart, preview.selectionEnd]).toEqual([0, preview.value.length]);
    expect(view.$(".jr-modal-head .tb-btn").textContent).toBe("复制提示词");
  });
});

describe("portrait and month-review cards", () => {
  it("each get an id of their own when started from the journal tab's buttons", async () => {
    let cards: readonly ReviewCard[] = [];
    const { journal, calls } = journalWith({ updateCards: (_key, change) => void (cards = change(cards)) }, ["2026-03-09.md"]);
    // the journal tab's buttons call the journal as the page shell wires them
    const { view } = panel({ onGenerateProfile: journal.generatePortrait, onMonthReview: journal.monthReview });
    const [portrait, , review] = view.$$(".jr-tool-btn");
    click(portrait);
    await act(async () => {});
    click(review);
    await act(async () => {});
    expect(calls.length).toBe(2);
    const none = () => {};
    const actions: CardActions = { onRetry: none, onDelete: none, onToggle: none, onSave: none, onExpand: none, onInsert: none };
    const side = mount(
      <div>
        {[...cards].reverse().map((card) => (
          <ReviewCardView key={card.id} card={card} actions={actions} />
        ))}
      </div>,
    );
    const ids = side.$$(".challenge-card").map((el) => el.getAttribute("data-card-id"));
    expect(ids).toHaveLength(2);
    expect(new Set(ids).size).toBe(2);
    for (const id of ids) expect(id).toMatch(/^[\w-]+$/);
  });
});
