/// The link graph's data: every document of the workspace, the undirected
/// links between them and how many each one has.

import type { ListedDocument } from "../shell/contract";
import type { WorkspaceEntry } from "../workspace/scan";
import { linkDocuments, linkTargetsOf, type LinkDocument } from "./names";
import { readTexts, type TextReader } from "./read";

export interface GraphNode {
  name: string;
  path: string;
  degree: number;
  isolated: boolean;
}

export interface GraphEdge {
  source: number;
  target: number;
}

export interface GraphData {
  nodes: GraphNode[];
  edges: GraphEdge[];
  truncated: boolean;
}

/// Most nodes the graph shows.
export const GraphNodeLimit = 500;

export const EmptyGraph: GraphData = { nodes: [], edges: [], truncated: false };

/// The graph of documents given with their texts (same order).
export function graphOf(docs: readonly LinkDocument[], texts: readonly string[], limit = GraphNodeLimit): GraphData {
  const firstByName = new Map<string, number>();
  docs.forEach((d, i) => {
    if (!firstByName.has(d.name)) firstByName.set(d.name, i);
  });

  let edges: GraphEdge[] = [];
  const linked = new Set<string>();
  docs.forEach((_, i) => {
    for (const target of linkTargetsOf(texts[i] ?? "")) {
      const j = firstByName.get(target);
      if (j === undefined || j === i) continue;
      const pair = i < j ? `${i} ${j}` : `${j} ${i}`;
      if (linked.has(pair)) continue;
      linked.add(pair);
      edges.push({ source: i, target: j });
    }
  });

  let kept = docs.map((_, i) => i);
  const truncated = docs.length > limit;
  if (truncated) {
    const count = new Array<number>(docs.length).fill(0);
    for (const e of edges) {
      count[e.source]++;
      count[e.target]++;
    }
    // Most links first; a tie keeps the earlier document. Then back to first order.
    kept = kept
      .sort((a, b) => count[b] - count[a] || a - b)
      .slice(0, limit)
      .sort((a, b) => a - b);
    const renumber = new Map(kept.map((old, i) => [old, i]));
    edges = edges
      .filter((e) => renumber.has(e.source) && renumber.has(e.target))
      .map((e) => ({ source: renumber.get(e.source)!, target: renumber.get(e.target)! }));
  }

  const degree = new Array<number>(kept.length).fill(0);
  for (const e of edges) {
    degree[e.source]++;
    degree[e.target]++;
  }
  const nodes = kept.map((old, i) => ({
    name: docs[old].name,
    path: docs[old].path,
    degree: degree[i],
    isolated: degree[i] === 0,
  }));
  return { nodes, edges, truncated };
}

/// Reads every document of the scan and the journal and builds the graph;
/// any failure gives an empty graph.
export async function loadGraphData(
  entries: readonly WorkspaceEntry[],
  journal: readonly ListedDocument[],
  read: TextReader,
): Promise<GraphData> {
  try {
    const docs = linkDocuments(entries, journal);
    const texts = await readTexts(
      read,
      docs.map((d) => d.path),
    );
    return graphOf(docs, texts);
  } catch {
    return EmptyGraph;
  }
}
