import { describe, expect, it } from "vitest";
import { budgetLeft, readCooldownMs, readDebounceMs, readEnabled, readMuted, takeBudgetUnit, type CopilotStore } from "./store";

const storeOf = (entries: Record<string, string>): CopilotStore & { map: Map<string, string> } => {
  const map = new Map(Object.entries(entries));
  return { map, getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v), removeItem: (k) => void map.delete(k) };
};

describe("copilot store values", () => {
  it.each([
    [undefined, 3000, 60000],
    ["250", 250, 250],
    ["0", 3000, 60000],
    ["-5", 3000, 60000],
    ["abc", 3000, 60000],
    ["", 3000, 60000],
    ["1.5", 1.5, 1.5],
  ])("debounce and cooldown from %j", (raw, debounce, cooldown) => {
    const s = storeOf(raw === undefined ? {} : { "quillbox.copilotDebounceMs": raw, "quillbox.copilotCooldownMs": raw });
    expect(readDebounceMs(s)).toBe(debounce);
    expect(readCooldownMs(s)).toBe(cooldown);
  });

  it.each([
    [undefined, true],
    ["false", false],
    ["true", true],
    ["False", true],
    ["0", true],
  ])("switch %j", (raw, on) => {
    expect(readEnabled(storeOf(raw === undefined ? {} : { "quillbox.copilotEnabled": raw }))).toBe(on);
  });

  it.each([
    [undefined, []],
    ['["answer"]', ["answer"]],
    ['["materials","answer","answer","other"]', ["answer", "materials"]],
    ["not json", []],
    ['{"answer":true}', []],
    ['"answer"', []],
  ])("muted kinds from %j", (raw, kinds) => {
    expect(readMuted(storeOf(raw === undefined ? {} : { "quillbox.copilotMuted": raw }))).toEqual(kinds);
  });
});

describe("daily budget on the local calendar day", () => {
  const day = new Date(2026, 11, 31, 23, 59, 30);
  it.each([
    [undefined, 20],
    ["garbage", 20],
    ['{"date":"2026-12-30","count":20}', 20],
    ['{"date":"2026-12-31","count":5}', 15],
    ['{"date":"2026-12-31","count":25}', 0],
    ['{"date":"2026-12-31","count":"5"}', 20],
    ['{"date":"2026-12-31"}', 20],
  ])("%j leaves %i", (raw, left) => {
    expect(budgetLeft(storeOf(raw === undefined ? {} : { "quillbox.copilotBudget": raw }), day)).toBe(left);
  });

  it("uses units until none is left, and starts afresh after local midnight", () => {
    const s = storeOf({ "quillbox.copilotBudget": '{"date":"2026-12-31","count":18}' });
    expect(takeBudgetUnit(s, day)).toBe(true);
    expect(takeBudgetUnit(s, day)).toBe(true);
    expect(s.map.get("quillbox.copilotBudget")).toBe('{"date":"2026-12-31","count":20}');
    expect(takeBudgetUnit(s, day)).toBe(false);
    const next = new Date(2027, 0, 1, 0, 0, 5);
    expect(budgetLeft(s, next)).toBe(20);
    expect(takeBudgetUnit(s, next)).toBe(true);
    expect(s.map.get("quillbox.copilotBudget")).toBe('{"date":"2027-01-01","count":1}');
  });
});
