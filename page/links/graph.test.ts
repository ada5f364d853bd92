import { describe, expect, it } from "vitest";

import { backlinksOf } from "./backlinks";
import { graphOf, loadGraphData } from "./graph-data";
import type { LinkDocument } from "./names";
import { file } from "./testing";

/// A reader over a map of texts; a path missing from it cannot be read.
function reader(texts: Record<string, string>) {
  return async (path: string) => {
    if (!(path in texts)) throw new Error("无法读取：" + path);
    return texts[path];
  };
}

const entries = [file("/ws/甲.md"), file("/ws/乙.md"), file("/ws/子/甲.md"), file("/ws/丙.md"), file("/ws/坏.md")];
const journal = [{ name: "2024-03-15", path: "/ws/journal/2024-03-15.md" }];
const texts: Record<string, string> = {
  "/ws/甲.md": "[[甲]] [[乙]] [[丙]]", // a self-link, and a link back from 乙
  "/ws/乙.md": "回到 [[甲]]，又 [[ 甲 ]]，见 [[2024-03-15]]",
  "/ws/子/甲.md": "同名的第二篇 [[乙]]",
  "/ws/丙.md": "`[[乙]]` 在代码里也算；[[乙]] 只记一条；[[不存在]]；[[丙]]",
  "/ws/journal/2024-03-15.md": "日记提到 [[Ｘ]] 与 [[甲]]",
  // "/ws/坏.md" cannot be read
};

describe("backlinks", () => {
  const state = (docPath: string | null, workspace: string | null = "/ws") => ({
    workspace,
    docPath,
    entries,
    listed: journal,
  });

  it.each([
    ["/ws/甲.md", [["乙", "/ws/乙.md"], ["2024-03-15", "/ws/journal/2024-03-15.md"]]],
    // the second 甲 has the same name: the same documents link to it, the first 甲 among them
    ["/ws/子/甲.md", [["甲", "/ws/甲.md"], ["乙", "/ws/乙.md"], ["2024-03-15", "/ws/journal/2024-03-15.md"]]],
    ["/ws/乙.md", [["甲", "/ws/甲.md"], ["甲", "/ws/子/甲.md"], ["丙", "/ws/丙.md"]]],
    ["/ws/journal/2024-03-15.md", [["乙", "/ws/乙.md"]]],
    ["/ws/坏.md", []],
    [null, []],
  ])("of %s", async (docPath, links) => {
    const found = await backlinksOf(state(docPath), reader(texts));
    expect(found.map((b) => [b.name, b.path])).toEqual(links);
  });

  it("are none without a workspace", async () => {
    expect(await backlinksOf(state("/ws/甲.md", null), reader(texts))).toEqual([]);
  });
});

const docs = (...names: string[]): LinkDocument[] => names.map((name, i) => ({ name, path: `/ws/${i}-${name}.md` }));
const edgePairs = (g: { edges: { source: number; target: number }[] }) => g.edges.map((e) => [e.source, e.target]);

describe("graph data", () => {
  it.each([
    ["a self-link gives no edge", ["甲"], ["[[甲]]"], []],
    ["mutual links give one edge, from the first to link", ["甲", "乙"], ["[[乙]]", "[[甲]]"], [[0, 1]]],
    ["the second link of a pair is the same edge", ["甲", "乙"], ["", "[[甲]] [[甲]]"], [[1, 0]]],
    ["a name leads to its first document", ["甲", "甲", "乙"], ["", "", "[[甲]]"], [[2, 0]]],
    ["letter case counts", ["Alpha", "乙"], ["", "[[alpha]]"], []],
    ["links inside code count", ["甲", "乙"], ["```\n[[乙]]\n```", ""], [[0, 1]]],
    ["a missing name gives nothing", ["甲"], ["[[无]]"], []],
  ])("%s", (_, names, bodies, edges) => {
    expect(edgePairs(graphOf(docs(...names), bodies))).toEqual(edges);
  });

  it("gives degrees and isolated nodes", () => {
    const g = graphOf(docs("甲", "乙", "丙", "丁"), ["[[乙]] [[丙]]", "[[丙]]", "", ""]);
    expect(g.nodes.map((n) => [n.name, n.degree, n.isolated])).toEqual([
      ["甲", 2, false],
      ["乙", 2, false],
      ["丙", 2, false],
      ["丁", 0, true],
    ]);
    expect(g.truncated).toBe(false);
  });

  it("reads every file of the scan and the journal; an unreadable one counts as empty", async () => {
    const g = await loadGraphData(entries, journal, reader(texts));
    expect(edgePairs(g)).toEqual([
      [0, 1],
      [0, 3],
      [1, 5],
      [2, 1],
      [3, 1],
      [5, 0],
    ]);
    expect(g.nodes.map((n) => [n.name, n.degree])).toEqual([
      ["甲", 3],
      ["乙", 4],
      ["甲", 1],
      ["丙", 2],
      ["坏", 0],
      ["2024-03-15", 2],
    ]);
  });
});

describe("a graph over the node limit", () => {
  // n documents d0..d(n-1); `links` lists pairs [from, to] written in the texts.
  function workspace(n: number, links: [number, number][]) {
    const names = Array.from({ length: n }, (_, i) => `d${i}`);
    const bodies = names.map(() => "");
    for (const [a, b] of links) bodies[a] += `[[d${b}]]`;
    return graphOf(docs(...names), bodies);
  }

  it("keeps all 500 without the notice", () => {
    const g = workspace(500, [[0, 499]]);
    expect([g.nodes.length, g.truncated, edgePairs(g)]).toEqual([500, false, [[0, 499]]]);
  });

  it("keeps the 500 with most links, ties to the earlier document, renumbered in first order", () => {
    // 501 documents. d500 links to d499 and d3 (so d500: 2, d499: 1, d3: 1);
    // every other document has no links. One isolated document must go: of
    // the ties at zero links the latest one, d498.
    const g = workspace(501, [
      [500, 499],
      [500, 3],
    ]);
    expect(g.truncated).toBe(true);
    expect(g.nodes).toHaveLength(500);
    const names = g.nodes.map((n) => n.name);
    expect(names.includes("d498")).toBe(false);
    expect(names.slice(-3)).toEqual(["d497", "d499", "d500"]);
    // renumbered: d499 is node 498, d500 node 499, d3 stays node 3
    expect(edgePairs(g)).toEqual([
      [499, 498],
      [499, 3],
    ]);
    expect(g.nodes.filter((n) => !n.isolated).map((n) => [n.name, n.degree])).toEqual([
      ["d3", 1],
      ["d499", 1],
      ["d500", 2],
    ]);
  });

  it("drops the edges of documents left out and counts degrees on what is kept", () => {
    // 502 documents: five with links, 497 without; the two latest of those go.
    const g = workspace(502, [
      [501, 0],
      [501, 1],
      [2, 3],
    ]);
    const names = g.nodes.map((n) => n.name);
    expect(names.includes("d500")).toBe(false);
    expect(names.includes("d499")).toBe(false);
    expect(edgePairs(g)).toEqual([
      [2, 3],
      [499, 0],
      [499, 1],
    ]);
  });
});
