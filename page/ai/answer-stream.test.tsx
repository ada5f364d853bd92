// @vitest-environment jsdom
// A streamed answer reaches its card in many small pieces; what the card
// shows and holds must be exactly what one piece would have given.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Answer, BLOCKS_PER_GROUP, GROUP_CHARS } from "./Answer";
import { streamIntoCard, type StreamedText } from "./cards/stream";
import { RENDER_BUDGET_MS } from "./render-budget";
import { mount } from "./testing/dom";

/// Lets frames pass until the answer in `container` is all drawn; returns how many it took.
async function drawnWhole(container: HTMLElement): Promise<number> {
  let frames = 0;
  while (container.querySelector("[data-drawing]")) {
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    if (++frames > 1000) throw new Error("the answer is never drawn whole");
  }
  return frames;
}

/// Cuts `text` into pieces of the given sizes, in turn, by code point or by UTF-16 unit.
function cut(text: string, sizes: number[]): string[] {
  const pieces: string[] = [];
  for (let at = 0, i = 0; at < text.length; i++) {
    const size = sizes[i % sizes.length];
    pieces.push(text.slice(at, at + size));
    at += size;
  }
  return pieces;
}

const paragraphs = Array.from({ length: BLOCKS_PER_GROUP * 3 + 5 }, (_, i) =>
  i % 7 === 3 ? "```js\nconst a = 1;\n\nconst b = 2;\n```" : i % 5 === 0 ? `## 第${i}节\n\n- 要点 **${i}**\n- 😀 表情` : `第${i}段：论述缺少一手资料。`,
).join("\n\n");

describe("a streamed answer", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["one character at a time at the start, then large pieces", [1, 1, 1, 2000], false],
    ["pieces that cut blocks, fences and surrogate pairs", [37, 13, 1, 61], false],
    ["a few very large pieces", [5000], false],
    ["pieces that cut blocks, told how the text grew", [37, 13, 1, 61], true],
    ["a few very large pieces, told how the text grew", [5000], true],
  ])("renders the same as the whole answer at once: %s", async (_what, sizes, told) => {
    const whole = mount(<Answer className="a" text={paragraphs} />);
    await drawnWhole(whole.container);
    let text = "";
    const grown = mount(<Answer className="a" text={text} />);
    for (const piece of cut(paragraphs, sizes)) {
      const growth = { from: text, added: piece };
      text += piece;
      grown.rerender(<Answer className="a" text={text} growth={told ? growth : undefined} />);
    }
    await drawnWhole(grown.container);
    expect(grown.container.innerHTML).toBe(whole.container.innerHTML);
    // a new answer in the same place (a re-run) starts over
    grown.rerender(<Answer className="a" text="" />);
    expect(grown.container.textContent).toBe("");
    grown.rerender(<Answer className="a" text="新的回答" />);
    expect(grown.container.textContent?.trim()).toBe("新的回答");
  });

  it("brings many groups at once: draws them over several frames, first to last, within the budget", async () => {
    // every group takes longer than a turn's budget
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += RENDER_BUDGET_MS));
    const view = mount(<Answer className="a" text={paragraphs} />);
    const groups = Math.ceil((BLOCKS_PER_GROUP * 3 + 5) / BLOCKS_PER_GROUP);
    const atMount = view.$$(".md-block").length;
    expect(atMount).toBeLessThan(groups);
    expect(view.$("[data-drawing]")).not.toBeNull();
    const heads = () => view.$$(".md-block").map((b) => b.textContent!.slice(0, 12));
    const seen: string[][] = [];
    const watch = new MutationObserver(() => seen.push(heads()));
    watch.observe(view.container, { childList: true, subtree: true });
    expect(await drawnWhole(view.container)).toBeGreaterThan(0);
    watch.disconnect();
    vi.restoreAllMocks();
    const whole = mount(<Answer className="a" text={paragraphs} />);
    await drawnWhole(whole.container);
    expect(view.container.innerHTML).toBe(whole.container.innerHTML);
    // groups were only ever added at the end, in order, none drawn twice
    const final = heads();
    expect(final).toHaveLength(groups);
    seen.forEach((state, i) => {
      expect(final.slice(0, state.length)).toEqual(state);
      if (i > 0) expect(state.length).toBeGreaterThanOrEqual(seen[i - 1].length);
    });
  });

  it("draws its growing last group again, then the new ones over later turns, however long each takes", async () => {
    const whole = mount(<Answer className="a" text={paragraphs} />);
    await drawnWhole(whole.container);
    const view = mount(<Answer className="a" text={paragraphs.slice(0, paragraphs.indexOf("第21段"))} />);
    await drawnWhole(view.container);
    expect(view.$$(".md-block")).toHaveLength(1);
    // from now on every group takes longer than a turn's budget
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += RENDER_BUDGET_MS));
    view.rerender(<Answer className="a" text={paragraphs} />);
    expect(view.$(".md-block").innerHTML).toBe(whole.$(".md-block").innerHTML);
    expect(view.$$(".md-block").length).toBeLessThan(whole.$$(".md-block").length);
    expect(await drawnWhole(view.container)).toBeGreaterThan(0);
    expect(view.container.innerHTML).toBe(whole.container.innerHTML);
  });

  it("a growth that does not lead to the text shown is not believed", () => {
    const view = mount(<Answer className="a" text={"甲\n\n乙"} />);
    const stale = { from: "甲\n\n乙", added: "丙" };
    view.rerender(<Answer className="a" text={"甲\n\n乙丙"} growth={stale} />);
    // a re-run's new answer of the same length and with the old hint, then a longer one
    view.rerender(<Answer className="a" text={"丁\n\n戊己"} growth={stale} />);
    expect(view.$$(".md-part").map((p) => p.textContent!.trim())).toEqual(["丁", "戊己"]);
    view.rerender(<Answer className="a" text={"庚\n\n辛壬癸"} growth={{ from: "甲\n\n乙丙", added: "癸" }} />);
    expect(view.$$(".md-part").map((p) => p.textContent!.trim())).toEqual(["庚", "辛壬癸"]);
  });

  it("as its last block grows, only that block is rendered and changed again; a full group becomes one piece", async () => {
    const blocks = Array.from({ length: BLOCKS_PER_GROUP }, (_, i) => (i % 4 === 1 ? `## 第${i}节` : `第${i}段：论述**缺少**一手资料。`));
    let text = blocks.slice(0, 5).join("\n\n");
    const view = mount(<Answer className="a" text={text} />);
    const parts = view.$$(".md-part");
    expect(parts).toHaveLength(5);
    const changed = new Set<Node>();
    const watch = new MutationObserver((records) => records.forEach((r) => changed.add(r.target)));
    watch.observe(view.container, { childList: true, subtree: true, characterData: true, attributes: true });
    // the sanitiser reads each piece of HTML it is given with the page's parser
    const sanitised = vi.spyOn(DOMParser.prototype, "parseFromString");
    for (const piece of ["，还要", "补充", "对比。"]) {
      text += piece;
      view.rerender(<Answer className="a" text={text} growth={{ from: text.slice(0, -piece.length), added: piece }} />);
    }
    watch.takeRecords().forEach((r) => changed.add(r.target));
    expect([...changed]).toEqual([parts[4]]);
    expect(view.$$(".md-part").slice(0, 4)).toEqual(parts.slice(0, 4));
    // once per update, each time the last block alone
    const read = sanitised.mock.calls.map(([html]) => String(html));
    expect(read).toHaveLength(3);
    read.forEach((html, i) => {
      expect(html).toContain(["，还要", "补充", "对比。"][i]);
      expect(html).not.toContain("第0段");
    });
    // the group fills and a block follows it: the group is one piece now, the new block starts the next
    text = blocks.join("\n\n") + "\n\n尾声";
    view.rerender(<Answer className="a" text={text} />);
    await drawnWhole(view.container);
    expect(view.$$(".a > .md-block").map((b) => b.querySelectorAll(".md-part").length)).toEqual([0, 1]);
    const whole = mount(<Answer className="a" text={text} />);
    await drawnWhole(whole.container);
    expect(view.container.innerHTML).toBe(whole.container.innerHTML);
  });

  it("grows far beyond the reader's view undrawn, and is drawn whole once the reader comes near", async () => {
    // the end of what is drawn is out of view until `seen` says otherwise
    let seen = false;
    const observers: ((entries: { isIntersecting: boolean }[]) => void)[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(private report: (entries: { isIntersecting: boolean }[]) => void) {
          observers.push(report);
        }
        observe() {
          this.report([{ isIntersecting: seen }]);
        }
        disconnect() {}
      },
    );
    // long enough to be cut in several pieces, with a line longer than a piece that has characters outside the BMP
    const long = Array.from({ length: 30 }, () => paragraphs).join("\n\n") + "\n\n" + "😀字".repeat(15_000) + "\n\n结尾";
    let text = "";
    const view = mount(<Answer className="a" text={text} />);
    for (const piece of cut(long, [40_000, 7, 90_000])) {
      const growth = { from: text, added: piece };
      text += piece;
      view.rerender(<Answer className="a" text={text} growth={growth} />);
    }
    await drawnWhole(view.container);
    const drawnFar = view.$$(".a > .md-block").length;
    expect(view.$(".md-more")).not.toBeNull();
    expect(drawnFar).toBeLessThan(Math.ceil(long.split("\n\n").length / BLOCKS_PER_GROUP));
    seen = true;
    act(() => observers.at(-1)!([{ isIntersecting: true }]));
    await drawnWhole(view.container);
    vi.unstubAllGlobals();
    const whole = mount(<Answer className="a" text={long} />);
    await drawnWhole(whole.container);
    expect(view.container.innerHTML).toBe(whole.container.innerHTML);
  });

  it("ends a group of long paragraphs early: what one group lays out stays bounded", async () => {
    const paragraph = (i: number) => `第${i}段` + "论述缺少一手资料。".repeat(Math.ceil(GROUP_CHARS / 3 / 9));
    const text = Array.from({ length: 10 }, (_, i) => paragraph(i)).join("\n\n");
    const view = mount(<Answer className="a" text={text} />);
    await drawnWhole(view.container);
    // a third of GROUP_CHARS and more each: a group ends with the block that reaches GROUP_CHARS
    const groups = view.$$(".a > .md-block");
    expect(groups.map((g) => g.querySelectorAll("p").length)).toEqual([3, 3, 3, 1]);
    expect(groups.map((g) => g.querySelectorAll(".md-part").length)).toEqual([0, 0, 0, 1]);
  });

  it("reaches its card whole, in one update per scheduled run, the rest when it ends", () => {
    let card: StreamedText & { id: string } = { id: "c", content: "", reasoning: "" };
    let updates = 0;
    const scheduled: (() => void)[] = [];
    const pieces = streamIntoCard<typeof card>(
      (edit) => {
        updates++;
        card = edit(card);
      },
      (run) => scheduled.push(run),
    );
    const content = cut(paragraphs, [3, 1, 9]);
    const reasoning = cut("先通读，😀再检查。".repeat(20), [2, 5]);
    content.forEach((piece, i) => {
      pieces.content(piece);
      if (reasoning[i]) pieces.reasoning(reasoning[i]);
      if (i % 50 === 49) scheduled.splice(0).forEach((run) => run());
    });
    expect(updates).toBe(Math.floor(content.length / 50));
    pieces.flush();
    scheduled.splice(0).forEach((run) => run());
    const { contentGrowth, ...rest } = card;
    expect(rest).toEqual({ id: "c", content: paragraphs, reasoning: "先通读，😀再检查。".repeat(20) });
    // the card says how its answer last grew
    expect(contentGrowth!.from + contentGrowth!.added).toBe(paragraphs);
    expect(updates).toBe(Math.floor(content.length / 50) + (content.length % 50 ? 1 : 0));
  });
});
