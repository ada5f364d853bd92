import { describe, expect, it } from "vitest";
import { compareVersions } from "./compare";
import { loadLimits } from "./limits";

describe("a snapshot against the current text", () => {
  it.each([
    ["the same text", "甲\n乙\n", "甲\n乙\n", 0, 0],
    ["a line added", "甲\n", "甲\n乙\n", 1, 0],
    ["a line changed", "甲\n乙\n丙\n", "甲\n乙改\n丙\n", 1, 1],
    ["without a final newline", "甲", "甲\n乙", 2, 1],
    ["everything removed", "甲\n乙\n", "", 0, 2],
  ])("%s", (_name, snapshot, current, added, removed) => {
    const c = compareVersions(snapshot, current);
    expect([c.added, c.removed]).toEqual([added, removed]);
    expect(c.changes.filter((x) => x.kind !== "added").map((x) => x.text).join("")).toBe(snapshot);
    expect(c.changes.filter((x) => x.kind !== "removed").map((x) => x.text).join("")).toBe(current);
  });
});

describe("the history limits", () => {
  const store = (entries: Record<string, string>) => ({ getItem: (k: string) => entries[k] ?? null, setItem: () => {} });
  it.each([
    [{}, { intervalMinutes: 5, thinDays: 30 }],
    [{ "quillbox.historyIntervalMinutes": "0", "quillbox.historyThinDays": "7" }, { intervalMinutes: 0, thinDays: 7 }],
    [{ "quillbox.historyIntervalMinutes": "0.05" }, { intervalMinutes: 0.05, thinDays: 30 }],
    [{ "quillbox.historyIntervalMinutes": "-1", "quillbox.historyThinDays": "0" }, { intervalMinutes: 5, thinDays: 30 }],
    [{ "quillbox.historyIntervalMinutes": "很久" }, { intervalMinutes: 5, thinDays: 30 }],
  ])("%j", (entries, expected) => {
    expect(loadLimits(store(entries))).toEqual(expected);
  });
});
