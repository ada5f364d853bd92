import { describe, expect, it } from "vitest";

import { linkIndexFor } from "./names";
import { openWikiLink } from "./open";
import { createMissingQuestion } from "./texts";
import { file } from "./testing";

function host({ workspace = "/ws" as string | null, docPath = null as string | null, ok = true, settled = true } = {}) {
  const log: string[] = [];
  return {
    log,
    snapshot: {
      workspace,
      docPath,
      entries: [file("/ws/读书.md"), file("/ws/甲/2024-03-15.md"), file("/ws/乙/读书.md")],
      listed: [
        { name: "2024-03-15", path: "/ws/journal/2024-03-15.md" },
        { name: "2024-03-14", path: "/ws/journal/2024-03-14.md" },
      ],
    },
    openIfOther: (path: string) => log.push("open " + path),
    confirm: (message: string) => (log.push("ask " + message), ok),
    settleUnsaved: async () => (log.push("settle"), settled),
    createInWorkspace: async (name: string) => void log.push("create " + name),
  };
}

describe("opening a wiki link", () => {
  it.each([
    ["读书", {}, ["open /ws/读书.md"]],
    ["2024-03-15", {}, ["open /ws/甲/2024-03-15.md"]],
    ["2024-03-14", {}, ["open /ws/journal/2024-03-14.md"]],
    ["新篇", {}, ["ask " + createMissingQuestion("新篇"), "settle", "create 新篇"]],
    // white space around the name counts as it does in backlinks and the graph
    [" 读书 ", {}, ["open /ws/读书.md"]],
    [" 新篇\t", {}, ["ask " + createMissingQuestion("新篇"), "settle", "create 新篇"]],
    ["新篇", { ok: false }, ["ask 未找到《新篇》，在工作区新建该文档？"]],
    ["新篇", { settled: false }, ["ask 未找到《新篇》，在工作区新建该文档？", "settle"]],
    ["新篇", { workspace: null }, []],
  ])("%j with %j", async (name, options, log) => {
    const h = host(options);
    await openWikiLink(h, name);
    expect(h.log).toEqual(log);
  });

  it("marks a link missing or not by the same name the click opens", () => {
    const { entries, listed } = host().snapshot;
    const index = linkIndexFor(entries, listed);
    expect([" 读书 ", "读书", "\t2024-03-14 ", "读 书"].map((t) => index.has(t))).toEqual([true, true, true, false]);
  });

  it("asks about a name that differs only in letter case", async () => {
    const h = host();
    h.snapshot.entries.push(file("/ws/Alpha.md"));
    await openWikiLink(h, "alpha");
    expect(h.log[0]).toBe("ask 未找到《alpha》，在工作区新建该文档？");
  });
});
