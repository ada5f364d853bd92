/// <reference types="node" />
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { nodeFs } from "../materials/testing/node-fs";
import { joinEntries, listJournalEntries, onThisDay, type JournalEntry } from "./entries";
import { parseIgniteAnswer } from "./ignite-answer";

let ws: string;
beforeEach(async () => {
  ws = await mkdtemp(join(tmpdir(), "qb-journal-"));
});
afterEach(() => rm(ws, { recursive: true, force: true }));

async function put(rel: string, text = "") {
  const path = join(ws, rel);
  await mkdir(join(path, ".."), { recursive: true });
  await writeFile(path, text);
}

describe("listJournalEntries", () => {
  it("lists YYYY-MM-DD.md files directly in journal/, newest first", async () => {
    for (const name of ["2026-03-01.md", "2025-12-31.md", "2026-03-10.md", "2024-02-29.md"]) await put(`journal/${name}`);
    // not entries: the portrait, dates without zeros, other extensions and names, subfolders, folders named like entries
    for (const name of ["self.md", "2026-3-1.md", "2026-03-02.markdown", "2026-03-02.md.bak", "笔记.md", "x2026-03-03.md", "旧/2026-03-04.md"]) await put(`journal/${name}`);
    await mkdir(join(ws, "journal", "2026-03-05.md"));
    await put("2026-03-06.md");
    const entries = await listJournalEntries(ws, nodeFs.readDir);
    expect(entries).toEqual(
      ["2026-03-10", "2026-03-01", "2025-12-31", "2024-02-29"].map((date) => ({ date, path: `${ws}/journal/${date}.md` })),
    );
  });

  it("lists nothing when the folder is missing", async () => {
    expect(await listJournalEntries(ws, nodeFs.readDir)).toEqual([]);
  });
});

describe("onThisDay", () => {
  const e = (date: string): JournalEntry => ({ date, path: `/w/journal/${date}.md` });
  const all = ["2028-02-29", "2025-03-01", "2025-02-28", "2024-02-29", "2023-02-28", "2020-02-29"].map(e);
  it.each([
    ["2028-02-29", ["2024-02-29", "2020-02-29"]],
    ["2026-02-28", ["2025-02-28", "2023-02-28"]],
    ["2026-03-01", ["2025-03-01"]],
    ["2026-07-01", []],
  ])("%s lists %j", (date, expected) => {
    expect(onThisDay(all, date, `/w/journal/${date}.md`).map((x) => x.date)).toEqual(expected);
  });
});

describe("joinEntries", () => {
  const entry = (date: string): JournalEntry => ({ date, path: `${ws}/journal/${date}.md` });

  it("joins trimmed blocks oldest first; an unreadable entry is an empty block", async () => {
    await put("journal/2026-03-02.md", "\n  第二天。\u3000\n");
    await put("journal/2026-03-01.md", "第一天。");
    const text = await joinEntries(["2026-03-02", "2026-03-03", "2026-03-01"].map(entry), 80000, "最早", nodeFs.readTextFile);
    expect(text).toBe("## 2026-03-01\n第一天。\n\n## 2026-03-03\n\n\n## 2026-03-02\n第二天。");
  });

  it("keeps 30 of 31 entries under the budget and notes the one left out", async () => {
    const dates = Array.from({ length: 31 }, (_, i) => `2026-01-${String(31 - i).padStart(2, "0")}`);
    // each block is "## " + date + "\n" + 2,650 characters = 2,664; 30 of them fit 80,000, 31 do not
    for (const d of dates) await put(`journal/${d}.md`, "字".repeat(2650));
    const text = await joinEntries(dates.map(entry), 80000, "最早", nodeFs.readTextFile);
    expect(text.startsWith("（最早的 1 篇因总长超出已省略）\n\n## 2026-01-02\n")).toBe(true);
    expect(text.includes("## 2026-01-01")).toBe(false);
    expect(text.endsWith("## 2026-01-31\n" + "字".repeat(2650))).toBe(true);
  });

  it.each([
    // blocks, newest first: 01-03 is 18 long, 01-02 is 24, 01-01 is 16
    [100, ["2026-01-01", "2026-01-02", "2026-01-03"], 0],
    [42, ["2026-01-02", "2026-01-03"], 1],
    [40, ["2026-01-01", "2026-01-03"], 1],
    [17, ["2026-01-01"], 2],
    [15, [], 3],
  ])("budget %i counts the blocks only and skips each block that does not fit", async (budget, shown, left) => {
    await put("journal/2026-01-03.md", "一二三四");
    await put("journal/2026-01-02.md", "一二三四五六七八九十");
    await put("journal/2026-01-01.md", "一二");
    const text = await joinEntries(["2026-01-03", "2026-01-02", "2026-01-01"].map(entry), budget, "月初较早", nodeFs.readTextFile);
    expect([...text.matchAll(/^## (\S+)$/gm)].map((m) => m[1])).toEqual(shown);
    expect(text.startsWith(`（月初较早的 ${left} 篇因总长超出已省略）\n\n`)).toBe(left > 0);
  });
});

describe("model-written questions", () => {
  it.each([
    ["plain lines", "第一问？\n第二问？\n第三问？", ["第一问？", "第二问？", "第三问？"]],
    ["numbered lines", "1. 第一问？\n2. 第二问？\n3. 第三问？", ["第一问？", "第二问？", "第三问？"]],
    ["bullets, Chinese numbering, blank lines and a fourth", "- 甲？\r\n\n * 乙？\n一、丙？\n（1）丁？\n3）戊？", ["甲？", "乙？", "一、丙？"]],
    ["a question that begins with a digit loses it", "1. 3 年后你在哪？\n2、2026 年最难的事？\n•　安静的时候想什么？", ["年后你在哪？", "年最难的事？", "安静的时候想什么？"]],
    ["nothing usable", "1.\n\n- \n", []],
  ])("%s", (_name, answer, expected) => {
    expect(parseIgniteAnswer(answer)).toEqual(expected);
  });
});
