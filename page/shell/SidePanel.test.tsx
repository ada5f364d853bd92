// @vitest-environment jsdom
// The side panel as the running page fills it: the reviews, the materials
// and the copilot, with the journal's questions over the copilot tab.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ReviewCard } from "../ai/cards";
import type { CopilotCard } from "../ai/copilot/copilot";
import { CopilotTab } from "../ai/copilot/CopilotTab";
import * as CopilotTexts from "../ai/copilot/texts";
import { ReviewList } from "../ai/ReviewList";
import { click, mount, texts } from "../ai/testing/dom";
import * as AITexts from "../ai/texts";
import { MaterialsPanel } from "../materials/MaterialsPanel";
import type { MaterialRecord } from "../materials/store";
import * as MaterialTexts from "../materials/texts";
import type { SideCoverSlot, SideTabSlot } from "./contract";
import { SidePanel } from "./SidePanel";

afterEach(() => {
  document.body.innerHTML = "";
});

const card = (fields: Partial<ReviewCard> = {}): ReviewCard => ({
  id: "card-1-a",
  promptName: "Reader 视角",
  quote: "引文",
  content: "",
  reasoning: "",
  status: "done",
  collapsed: false,
  materialsCount: 0,
  insertable: false,
  ...fields,
});

const copilotCard: CopilotCard = { id: "cp", kind: "answer", trigger: "t", content: "", reasoning: "", status: "done", createdAt: 1 };

interface PanelFields {
  cards: ReviewCard[];
  docPath: string | null;
  materials: MaterialRecord[];
  copilotCards: CopilotCard[];
  journalBlank: boolean;
}

const actions = { onRetry: vi.fn(), onDelete: vi.fn(), onToggle: vi.fn(), onSave: vi.fn(), onExpand: vi.fn(), onInsert: vi.fn() };
const noop = () => {};

/// The three tabs over fixed values, as the features give them.
function Panel(f: PanelFields) {
  const tabs: SideTabSlot[] = [
    { id: "reviews", label: AITexts.TabReviews, order: 0, Panel: () => <ReviewList cards={f.cards} {...actions} />, count: () => f.cards.length, followsGrowth: true },
    {
      id: "materials",
      label: MaterialTexts.TabLabel,
      order: 1,
      Panel: () => <MaterialsPanel docPath={f.docPath} materials={f.materials} onCreate={async () => true} onDelete={noop} />,
      count: () => f.materials.length,
    },
    {
      id: "copilot",
      label: CopilotTexts.TabLabel,
      order: 2,
      Panel: () => (
        <CopilotTab
          copilotCards={f.copilotCards}
          copilotEnabled
          onToggleCopilotEnabled={noop}
          copilotMutedCount={0}
          onUnmuteCopilot={noop}
          onMuteCopilotKind={noop}
          onDeleteCopilotCard={noop}
        />
      ),
      count: () => f.copilotCards.length,
      followsGrowth: true,
    },
  ];
  const covers: SideCoverSlot[] = [
    {
      tab: "copilot",
      active: () => f.journalBlank,
      subscribe: () => () => {},
      Panel: () => <div className="jr-panel">日记是写给自己的。从任何一个问题开始：</div>,
    },
  ];
  return <SidePanel tabs={tabs} covers={covers} width={380} />;
}

describe("side panel", () => {
  const props = (fields: Partial<PanelFields> = {}): PanelFields => ({
    cards: [],
    docPath: "/w/a.md",
    materials: [],
    copilotCards: [],
    journalBlank: false,
    ...fields,
  });
  const active = (view: ReturnType<typeof mount>) => view.$(".sp-tab.active").textContent;
  const count = (view: ReturnType<typeof mount>) => view.$(".side-panel-count").textContent;
  const material = { title: "年报", source: "", trust: "一手资料", body: "b", fileName: "年报.md", path: "/w/a.materials/年报.md" };

  it("shows the empty review hint, then cards newest first with the count", () => {
    const view = mount(<Panel {...props()} />);
    expect(texts(view.$$(".sp-tab"))).toEqual(["评审", "素材", "副驾"]);
    expect(view.$<HTMLElement>(".side-panel").style.width).toBe("380px");
    expect(texts(view.$$(".side-panel-body p"))).toEqual(["选中正文中的段落，选择一种评审。", "AI 的批评只会出现在这里。"]);
    expect(count(view)).toBe("");
    view.rerender(<Panel {...props({ cards: [card({ id: "old", promptName: "旧" }), card({ id: "new", promptName: "新" })] })} />);
    expect(texts(view.$$(".card-prompt-name"))).toEqual(["新", "旧"]);
    expect(count(view)).toBe("2");
  });

  it("counts the current tab and switches when cards are added", () => {
    const cards = [card({ id: "1" })];
    const view = mount(<Panel {...props({ cards, materials: [material] })} />);
    click(view.$$(".sp-tab")[1]);
    expect(active(view)).toBe("素材");
    expect(count(view)).toBe("1");
    expect(view.$(".material-title").textContent).toBe("年报");

    view.rerender(<Panel {...props({ cards: [], materials: [material] })} />); // a card deleted: stays
    expect(active(view)).toBe("素材");
    view.rerender(<Panel {...props({ cards, materials: [material] })} />); // one more than last seen
    expect(active(view)).toBe("评审");

    view.rerender(<Panel {...props({ cards: [...cards, card({ id: "2" })], copilotCards: [copilotCard] })} />);
    expect(active(view)).toBe("副驾");
    expect(count(view)).toBe("1");
  });

  it("shows the save-first hint in the materials tab of an untitled document", () => {
    const view = mount(<Panel {...props({ docPath: null })} />);
    click(view.$$(".sp-tab")[1]);
    expect(view.$(".side-panel-empty").textContent).toBe("先保存文档才能挂素材。");
  });

  it("shows the journal's ignite panel over the copilot tab while a blank entry offers its questions", () => {
    const view = mount(<Panel {...props({ journalBlank: true, copilotCards: [copilotCard] })} />);
    click(view.$$(".sp-tab")[2]);
    expect(view.$(".jr-panel").textContent).toBe("日记是写给自己的。从任何一个问题开始：");
    expect(view.$$(".cp-card").length).toBe(0);
    expect(view.$$(".cp-head").length).toBe(0);
    view.rerender(<Panel {...props({ journalBlank: false, copilotCards: [copilotCard] })} />);
    expect(view.$$(".cp-card").length).toBe(1);
  });
});
