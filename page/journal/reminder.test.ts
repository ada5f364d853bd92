import { describe, expect, it } from "vitest";
import { profileReminder } from "./reminder";
import { ProfileAtKey } from "./store";
import { MemoryStore } from "./testing/support";

const NOW = new Date(2026, 2, 10, 21, 30).getTime();
const DAY = 24 * 60 * 60 * 1000;
const entries = (n: number) => Array.from({ length: n }, (_, i) => ({ date: `2026-03-0${i + 1}`, path: `/w/journal/2026-03-0${i + 1}.md` }));

describe("profileReminder", () => {
  const cases: { name: string; n: number; storedAt?: string; selfExists: boolean; expected: string | null; storedAfter?: string | null }[] = [
    { name: "two entries: none", n: 2, selfExists: false, expected: null, storedAfter: null },
    { name: "three entries, no portrait: ask for one", n: 3, selfExists: false, expected: "还没有自我画像，写几篇后可以生成", storedAfter: null },
    { name: "self.md without a stored time: silent, the time is stored", n: 3, selfExists: true, expected: null, storedAfter: String(NOW) },
    { name: "a stored time that is not a positive number counts as none", n: 3, storedAt: "-5", selfExists: false, expected: "还没有自我画像，写几篇后可以生成" },
    { name: "six full days: none", n: 5, storedAt: String(NOW - 7 * DAY + 1), selfExists: true, expected: null },
    { name: "seven days: reads 7", n: 5, storedAt: String(NOW - 7 * DAY), selfExists: true, expected: "自我画像已 7 天未更新" },
    { name: "forty days and a half: reads 40", n: 5, storedAt: String(NOW - 40.5 * DAY), selfExists: true, expected: "自我画像已 40 天未更新" },
  ];
  it.each(cases)("$name", async ({ n, storedAt, selfExists, expected, storedAfter }) => {
    const store = new MemoryStore(storedAt === undefined ? {} : { [ProfileAtKey]: storedAt });
    const read: string[] = [];
    const readTextFile = async (path: string) => {
      read.push(path);
      if (!selfExists) throw "没有那个文件";
      return "# 画像";
    };
    expect(await profileReminder("/w", entries(n), { readTextFile, store, now: () => new Date(NOW) })).toBe(expected);
    if (storedAfter !== undefined) expect(store.getItem(ProfileAtKey)).toBe(storedAfter);
    if (read.length) expect(read).toEqual(["/w/journal/self.md"]);
  });
});
