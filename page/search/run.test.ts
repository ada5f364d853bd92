import { describe, expect, it } from "vitest";
import { match } from "pinyin-pro";
import { isPinyinQuery, matchesPinyin } from "./pinyin";
import { FirstPartSize, MostListedHits, occurrenceOf, PartSize, runSearch, type SearchFile, type SearchProgress } from "./run";

describe("file names by pinyin", () => {
  it.each([
    ["读书笔记", "dsbj", true],
    ["读书笔记", "dushubiji", true],
    ["读书笔记", "DuShuBiJi", true],
    ["读书笔记", "dsbiji", true],
    ["读书笔记", "shubj", true],
    ["读书笔记", "du shu", true],
    ["读书笔记", "db", false], // not consecutive characters
    ["读书笔记", "xyz", false],
    ["长安十二时辰", "changan", true], // a polyphone read in its context
    ["第1章 开端", "d1z", true],
    ["notes", "notes", false], // no Chinese: plain names are matched by the shell
    ["读书笔记", "读书", false], // not pinyin
    ["读书笔记", "", false],
  ])("%s ← %s: %s", (name, query, expected) => {
    expect(matchesPinyin(match, name, query)).toBe(expected);
  });

  it("only Latin letters, digits, spaces and ' make a pinyin query", () => {
    expect(["dsbj", "xi'an", "di 1 zhang"].map(isPinyinQuery)).toEqual([true, true, true]);
    expect(["读书", "12", "a-b", "？"].map(isPinyinQuery)).toEqual([false, false, false, false]);
  });
});

/// A shell whose answers come back when the test says, in any order.
function deferredShell(found: (paths: string[]) => SearchFile[]) {
  const pending: { paths: string[]; answer: () => void; fail: (e: unknown) => void }[] = [];
  return {
    pending,
    findInFiles: (paths: string[]) =>
      new Promise<SearchFile[]>((resolve, reject) => {
        pending.push({ paths, answer: () => resolve(found(paths)), fail: reject });
      }),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
const hitIn = (path: string, n = 1): SearchFile => ({
  path,
  nameMatch: false,
  total: n,
  hits: Array.from({ length: n }, (_, i) => ({ offset: i * 10, line: i + 1, before: "", match: "x", after: "" })),
});

describe("a search run", () => {
  const paths = Array.from({ length: FirstPartSize + 2 * PartSize + 10 }, (_, i) => `/w/${i}.md`);

  it("asks the small first part alone, then a few at a time, and hands results on in scan order", async () => {
    const many = Array.from({ length: FirstPartSize + 4 * PartSize }, (_, i) => `/w/${i}.md`);
    const shell = deferredShell((ps) => ps.filter((p) => p.endsWith("0.md")).map((p) => hitIn(p)));
    const seen: SearchProgress[] = [];
    runSearch(many, "x", { findInFiles: shell.findInFiles }, (p) => seen.push(p), () => {});
    expect(shell.pending.map((p) => p.paths.length)).toEqual([FirstPartSize]);
    shell.pending[0].answer();
    await tick();
    expect(seen.at(-1)!.files.map((f) => f.path)).toEqual(many.slice(0, FirstPartSize).filter((p) => p.endsWith("0.md")));
    expect(shell.pending.map((p) => p.paths.length)).toEqual([FirstPartSize, PartSize, PartSize, PartSize]);
    // The third part answers first: nothing more is shown before the second.
    shell.pending[2].answer();
    await tick();
    expect(seen).toHaveLength(1);
    shell.pending[1].answer();
    await tick();
    expect(seen.at(-1)!.files.map((f) => f.path)).toEqual(
      many.slice(0, FirstPartSize + 2 * PartSize).filter((p) => p.endsWith("0.md")),
    );
    expect(seen.at(-1)!.done).toBe(false);
    // Two answers made room for the last part.
    expect(shell.pending).toHaveLength(5);
    shell.pending[4].answer();
    shell.pending[3].answer();
    await tick();
    const last = seen.at(-1)!;
    expect(last.done).toBe(true);
    expect(last.files.map((f) => f.path)).toEqual(many.filter((p) => p.endsWith("0.md")));
  });

  it("adds files whose names match by pinyin, in their place", async () => {
    const files = ["/w/a.md", "/w/读书笔记.md", "/w/b.md", "/w/杂记.md"];
    const shell = deferredShell(() => [hitIn("/w/b.md")]);
    let last: SearchProgress | null = null;
    runSearch(files, "dsbj", { findInFiles: shell.findInFiles, pinyin: match }, (p) => (last = p), () => {});
    shell.pending[0].answer();
    await tick();
    expect(last!.files.map((f) => [f.path, f.pinyinMatch])).toEqual([
      ["/w/读书笔记.md", true],
      ["/w/b.md", false],
    ]);
  });

  it("stops asking once enough places are listed", async () => {
    const many = Array.from({ length: FirstPartSize + 10 * PartSize }, (_, i) => `/w/${i}.md`);
    const shell = deferredShell((ps) => ps.map((p) => hitIn(p, 20)));
    let last: SearchProgress | null = null;
    runSearch(many, "x", { findInFiles: shell.findInFiles }, (p) => (last = p), () => {});
    for (let i = 0; i < shell.pending.length; i++) {
      shell.pending[i].answer();
      await tick();
    }
    expect(last!.truncated).toBe(true);
    expect(last!.done).toBe(true);
    expect(last!.hits).toBeGreaterThanOrEqual(MostListedHits);
    expect(shell.pending.length).toBeLessThan(11);
  });

  it("reports nothing after it is cancelled, and a failure once", async () => {
    const shell = deferredShell((ps) => ps.map((p) => hitIn(p)));
    const seen: unknown[] = [];
    const cancel = runSearch(paths, "x", { findInFiles: shell.findInFiles }, (p) => seen.push(p), (e) => seen.push(e));
    shell.pending[0].answer();
    await tick();
    expect(seen).toHaveLength(1);
    shell.pending[2].fail(new Error("读不了"));
    shell.pending[1].fail(new Error("也读不了"));
    await tick();
    expect(seen.slice(1)).toEqual([new Error("读不了")]);
    cancel();
    shell.pending[3]?.answer();
    await tick();
    expect(seen).toHaveLength(2);
  });

  it("an empty workspace is done at once", () => {
    const seen: SearchProgress[] = [];
    runSearch([], "x", { findInFiles: () => Promise.reject(new Error("never asked")) }, (p) => seen.push(p), () => {});
    expect(seen).toEqual([{ files: [], hits: 0, done: true, truncated: false }]);
  });
});

describe("which appearance of a hit to select", () => {
  it.each([
    ["the first", "Quill and quill", { offset: 0, match: "Quill" }, 0],
    ["counts only the same spelling", "quill Quill quill Quill", { offset: 18, match: "Quill" }, 1],
    ["a later one", "甲乙甲乙甲", { offset: 4, match: "甲" }, 2],
  ])("%s", (_name, text, hit, expected) => {
    expect(occurrenceOf(text, { ...hit, line: 1, before: "", after: "" })).toBe(expected);
  });
});
