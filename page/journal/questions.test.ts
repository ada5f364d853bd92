import { describe, expect, it } from "vitest";
import { FreshAfterMs, IgniteQuestions, dayRuleHolds, pickIgniteQuestions, type DayRule, type IgniteQuestion } from "./questions";
import { ShownKey, readShown } from "./store";
import { MemoryStore, seeded } from "./testing/support";

const day = (iso: string, hour = 9) => {
  const [y, m, d] = iso.split("-").map(Number);
  return new Date(y, m - 1, d, hour);
};
const ids = (qs: readonly IgniteQuestion[]) => qs.map((q) => q.id);
const byId = new Map(IgniteQuestions.map((q) => [q.id, q]));
const MONDAY = ["w01", "w02"];
const MONTH_END = ["w05", "w06"];
const YEAR_END = ["w07", "w08"];

function pick(n: number, at: Date, shown: Record<string, number> = {}, seed = 1, questions?: IgniteQuestion[]) {
  const store = new MemoryStore({ [ShownKey]: JSON.stringify(shown) });
  const picked = pickIgniteQuestions(n, { store, now: () => at, random: seeded(seed), questions });
  return { picked, store };
}

/// Every question shown at `at` except those listed.
const allShownExcept = (at: number, except: string[]) =>
  Object.fromEntries(IgniteQuestions.filter((q) => !except.includes(q.id)).map((q) => [q.id, at]));

describe("the built-in questions", () => {
  it("are 52: 17 light, 18 mid, 17 deep, eight bound to a day", () => {
    const count = (tier: string) => IgniteQuestions.filter((q) => q.tier === tier).length;
    expect([IgniteQuestions.length, count("light"), count("mid"), count("deep")]).toEqual([52, 17, 18, 17]);
    expect(IgniteQuestions.filter((q) => q.when).map((q) => q.id)).toEqual(["w01", "w02", "w03", "w04", "w05", "w06", "w07", "w08"]);
    expect(new Set(ids(IgniteQuestions)).size).toBe(52);
    expect(byId.get("l10")!.text).toBe("今天做了什么『没必要但做了就开心』的事？");
  });
});

describe("day rules on the local calendar", () => {
  it.each<[string, DayRule[]]>([
    ["2026-03-02", ["monday"]],
    ["2026-03-01", ["sunday"]],
    ["2026-01-31", ["monthEnd"]],
    ["2024-02-29", ["monthEnd"]],
    ["2024-02-28", []],
    ["2025-02-28", ["monthEnd"]],
    ["2025-12-31", ["monthEnd", "yearEnd"]],
    ["2026-04-30", ["monthEnd"]],
    ["2026-12-30", []],
  ])("%s holds %j", (iso, rules) => {
    for (const hour of [0, 23]) {
      const held = (["monday", "sunday", "monthEnd", "yearEnd"] as DayRule[]).filter((r) => dayRuleHolds(r, day(iso, hour)));
      expect(held).toEqual(rules);
    }
  });
});

describe("pickIgniteQuestions", () => {
  const cases: { name: string; at: string; shown?: (t: number) => Record<string, number>; first?: string[]; never?: string[] }[] = [
    { name: "a Monday leads with a Monday question", at: "2026-03-02", first: MONDAY, never: [...MONTH_END, ...YEAR_END, "w03", "w04"] },
    { name: "a Monday whose w01 was shown yesterday leads with w02", at: "2026-03-02", shown: (t) => ({ w01: t - 86400000 }), first: ["w02"] },
    { name: "a Monday with both Monday questions spent offers no day question", at: "2026-03-02", shown: (t) => ({ w01: t - 1000, w02: t - 1000 }), never: ["w01", "w02", "w03", "w04", "w05", "w06", "w07", "w08"] },
    { name: "31 December leads with a month's-end or year's-end question", at: "2025-12-31", first: [...MONTH_END, ...YEAR_END], never: [...MONDAY, "w03", "w04"] },
    { name: "a month's end leads with a month's-end question", at: "2026-01-31", first: MONTH_END, never: [...YEAR_END, ...MONDAY] },
    { name: "29 February is a month's end", at: "2024-02-29", first: MONTH_END, never: YEAR_END },
    { name: "an ordinary day offers no day question", at: "2024-02-28", never: ["w01", "w02", "w03", "w04", "w05", "w06", "w07", "w08"] },
  ];
  it.each(cases)("$name", ({ at, shown, first, never }) => {
    for (let seed = 1; seed <= 40; seed++) {
      const t = day(at).getTime();
      const { picked } = pick(3, day(at), shown?.(t) ?? {}, seed);
      expect(new Set(ids(picked)).size).toBe(3);
      if (first) expect(first).toContain(picked[0].id);
      for (const id of never ?? []) expect(ids(picked)).not.toContain(id);
      // a light and a deep one whenever the pool holds both (day-bound ones count)
      expect(picked.map((q) => q.tier)).toEqual(expect.arrayContaining(["light", "deep"]));
    }
  });

  it("gives the side panel's nine the other Monday question after the editor's three", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const store = new MemoryStore();
      const deps = { store, now: () => day("2026-03-02"), random: seeded(seed) };
      const three = pickIgniteQuestions(3, deps);
      const nine = pickIgniteQuestions(9, deps);
      expect([three[0].id, nine[0].id].sort()).toEqual(MONDAY);
      expect(ids(nine).filter((id) => ids(three).includes(id))).toEqual([]);
    }
  });

  it("records what it picked and does not offer it again while enough fresh ones remain", () => {
    const store = new MemoryStore();
    const at = day("2026-03-03");
    const deps = { store, now: () => at, random: seeded(7) };
    const first = pickIgniteQuestions(3, deps);
    const second = pickIgniteQuestions(3, deps);
    expect(readShown(store)).toEqual(Object.fromEntries([...ids(first), ...ids(second)].map((id) => [id, at.getTime()])));
    expect(ids(second).filter((id) => ids(first).includes(id))).toEqual([]);
  });

  it.each([
    ["exactly 720 hours ago is not fresh yet", 0, false],
    ["a millisecond more than 720 hours ago is fresh again", 1, true],
  ])("freshness: %s", (_name, extra, fresh) => {
    const at = day("2026-03-03");
    const t = at.getTime();
    // all but three questions were shown just now; the rest at the edge of the window
    const spent = allShownExcept(t, ["l01", "m01", "d01", "l02"]);
    const shown = { ...spent, l02: t - FreshAfterMs - extra };
    for (let seed = 1; seed <= 20; seed++) {
      const { picked } = pick(4, at, shown, seed);
      // with l02 not fresh only three are fresh: the whole list becomes the pool
      if (fresh) expect(ids(picked).sort()).toEqual(["d01", "l01", "l02", "m01"]);
      else expect(ids(picked).sort()).not.toEqual(["d01", "l01", "l02", "m01"]);
    }
  });

  it("picks from the whole list, day-bound questions included, when too few are fresh", () => {
    const at = day("2026-03-03");
    const seen = new Set<string>();
    for (let seed = 1; seed <= 200; seed++) {
      const { picked } = pick(3, at, allShownExcept(at.getTime() - 1000, ["l01", "d01"]), seed);
      expect(new Set(ids(picked)).size).toBe(3);
      ids(picked).forEach((id) => seen.add(id));
    }
    expect([...seen].some((id) => id.startsWith("w"))).toBe(true);
    expect(seen.size).toBeGreaterThan(30);
  });

  it("still fills the count from a pool without the light or deep tier", () => {
    const only: IgniteQuestion[] = IgniteQuestions.filter((q) => q.tier === "mid" && !q.when);
    const { picked } = pick(3, day("2026-03-03"), {}, 3, only);
    expect(picked.map((q) => q.tier)).toEqual(["mid", "mid", "mid"]);
  });

  it("reads an unreadable shown record as empty and replaces it", () => {
    const store = new MemoryStore({ [ShownKey]: "{not json" });
    const picked = pickIgniteQuestions(3, { store, now: () => day("2026-03-03"), random: seeded(2) });
    expect(Object.keys(readShown(store)).sort()).toEqual(ids(picked).sort());
  });
});
