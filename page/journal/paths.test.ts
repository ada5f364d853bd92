import { describe, expect, it } from "vitest";
import { isJournalPath, journalDateOf } from "./paths";

const WS = "/Users/a/写作";

describe("journal paths", () => {
  it.each([
    ["/Users/a/写作/journal/2026-03-01.md", true, "2026-03-01"],
    ["/Users/a/写作/journal/self.md", true, null],
    ["/Users/a/写作/journal/2026-3-1.md", true, null],
    ["/Users/a/写作/journal/旧/2026-03-01.md", true, null],
    ["/Users/a/写作/journal/2026-03-01.markdown", true, null],
    ["/Users/a/写作/journal", false, null],
    ["/Users/a/写作/journalism/2026-03-01.md", false, null],
    ["/Users/a/写作/笔记/journal/2026-03-01.md", false, null],
    ["/Users/a/写作2/journal/2026-03-01.md", false, null],
  ])("%s", (path, inside, date) => {
    expect(isJournalPath(WS, path)).toBe(inside);
    expect(journalDateOf(path, WS)).toBe(date);
  });

  it("knows nothing without a workspace or a path", () => {
    expect(isJournalPath(null, "/journal/2026-03-01.md")).toBe(false);
    expect(isJournalPath(WS, null)).toBe(false);
    expect(journalDateOf(null, WS)).toBe(null);
  });
});
