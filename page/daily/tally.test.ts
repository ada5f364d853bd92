import { Schema } from "@milkdown/kit/prose/model";
import { EditorState, type Transaction } from "@milkdown/kit/prose/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DailyKey, DailyTally, lastDays, readCounts, readGoal, storeGoal, WriteDelayMs } from "./store";
import { NotTypedMeta, typedCount } from "../editor/typing";

const schema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: { group: "block", content: "text*" },
    text: {},
  },
});

function stateOf(text: string): EditorState {
  const p = schema.node("paragraph", null, text ? [schema.text(text)] : []);
  return EditorState.create({ doc: schema.node("doc", null, [p]) });
}

/// Replaces [from, to) of the paragraph's text (offsets in characters).
function edit(state: EditorState, from: number, to: number, text: string): Transaction {
  return text ? state.tr.insertText(text, from + 1, to + 1) : state.tr.delete(from + 1, to + 1);
}

describe("what a change adds to the day's count", () => {
  it.each<[string, string, number, number, string, number]>([
    ["Han characters typed", "", 0, 0, "你好", 2],
    ["a Latin word counts one", "", 0, 0, "hello", 1],
    ["punctuation counts nothing", "你", 1, 1, "，。", 0],
    ["deleting takes nothing away", "你好世界", 0, 2, "", 0],
    ["a word replaced by a longer one counts what it grew by", "旧稿", 0, 2, "新的稿子", 2],
    ["a word replaced by a shorter one counts nothing", "新的稿子", 0, 4, "稿", 0],
  ])("%s", (_case, start, from, to, text, added) => {
    expect(typedCount(edit(stateOf(start), from, to, text))).toBe(added);
  });

  it("a Latin word typed letter by letter counts one", () => {
    let state = stateOf("第一章 ");
    let total = 0;
    for (const letter of "Hello") {
      const at = state.doc.textContent.length;
      const tr = edit(state, at, at, letter);
      total += typedCount(tr);
      state = state.apply(tr);
    }
    expect(total).toBe(1);
  });

  it("pinyin composed in place counts the Han character it becomes, once", () => {
    let state = stateOf("");
    let total = 0;
    for (const [from, to, text] of [[0, 0, "n"], [0, 1, "ni"], [0, 2, "你"]] as const) {
      const tr = edit(state, from, to, text);
      total += typedCount(tr);
      state = state.apply(tr);
    }
    expect(state.doc.textContent).toBe("你");
    expect(total).toBe(1);
  });

  it.each<[string, (tr: Transaction) => Transaction]>([
    ["a paste", (tr) => tr.setMeta("uiEvent", "paste")],
    ["a drop", (tr) => tr.setMeta("uiEvent", "drop")],
    ["an inserted material or quote", (tr) => tr.setMeta(NotTypedMeta, true)],
    ["the editor's own fix", (tr) => tr.setMeta("addToHistory", false)],
  ])("%s counts nothing", (_case, mark) => {
    expect(typedCount(mark(edit(stateOf(""), 0, 0, "一大段粘贴来的文字")))).toBe(0);
  });
});

describe("the daily tally", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const memory = (init: Record<string, string> = {}) => {
    const kept = new Map(Object.entries(init));
    return { kept, getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => void kept.set(k, v) };
  };

  it("adds per local day, writes after a pause, and a new start reads it back", () => {
    const store = memory();
    let now = new Date(2026, 11, 17, 23, 59);
    const tally = new DailyTally(store, () => now);
    tally.add(3);
    tally.add(4);
    expect(tally.today()).toBe(7);
    expect(store.kept.has(DailyKey)).toBe(false);
    vi.advanceTimersByTime(WriteDelayMs);
    now = new Date(2026, 11, 18, 0, 1);
    tally.add(5);
    expect(tally.today()).toBe(5);
    vi.advanceTimersByTime(WriteDelayMs);
    const again = new DailyTally(store, () => now);
    expect(again.all()).toEqual({ "2026-12-17": 7, "2026-12-18": 5 });
  });

  it("another window's larger count for a day is kept", () => {
    const store = memory({ [DailyKey]: JSON.stringify({ "2026-12-17": 10 }) });
    const tally = new DailyTally(store, () => new Date(2026, 11, 17, 9));
    store.setItem(DailyKey, JSON.stringify({ "2026-12-17": 50 }));
    tally.add(2);
    tally.flush();
    expect(readCounts(store)).toEqual({ "2026-12-17": 50 });
  });

  it("a page that counted nothing writes nothing over what another page stored", () => {
    const store = memory();
    const idle = new DailyTally(store, () => new Date(2026, 11, 17, 9));
    store.setItem(DailyKey, JSON.stringify({ "2026-12-16": 1500 }));
    idle.flush();
    expect(readCounts(store)).toEqual({ "2026-12-16": 1500 });
    idle.add(3);
    idle.flush();
    expect(readCounts(store)).toEqual({ "2026-12-16": 1500, "2026-12-17": 3 });
  });

  it.each([
    ["not JSON", "{"],
    ["wrong shapes", JSON.stringify({ "2026-12-17": -3, "12/17": 4, "2026-12-16": "9", "2026-12-15": 1.5 })],
  ])("a damaged store (%s) reads as no counts", (_case, raw) => {
    expect(readCounts(memory({ [DailyKey]: raw }))).toEqual({});
  });

  it("the 30-day view runs oldest first to today, across a month's end, with empty days as 0", () => {
    const days = lastDays({ "2026-12-01": 800, "2026-11-02": 20, "2026-11-01": 99 }, new Date(2026, 11, 1, 12));
    expect(days).toHaveLength(30);
    expect(days[0]).toEqual({ day: "2026-11-02", count: 20 });
    expect(days[29]).toEqual({ day: "2026-12-01", count: 800 });
    expect(days.reduce((n, d) => n + d.count, 0)).toBe(820);
  });

  it.each<[number | null, number | null]>([[3000, 3000], [null, null], [0, null]])("goal %s is read back as %s", (set, read) => {
    const store = memory();
    storeGoal(store, set);
    expect(readGoal(store)).toBe(read);
  });
});
