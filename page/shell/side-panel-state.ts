/// Which side-panel tab shows: the author's choice, until the count of a
/// tab that follows growth (new cards) grows.

export interface TabMemory {
  tab: string;
  counts: Readonly<Record<string, number>>;
}

export const initialTabs = (first: string, counts: Readonly<Record<string, number>> = {}): TabMemory => ({ tab: first, counts });

/// The tab after the counts were seen again. Of the tabs that follow growth
/// (in their order), the last that grew wins.
export function seeCounts(memory: TabMemory, counts: Readonly<Record<string, number>>, followers: readonly string[]): TabMemory {
  const ids = Object.keys(counts);
  if (ids.length === Object.keys(memory.counts).length && ids.every((id) => counts[id] === memory.counts[id])) return memory;
  let tab = memory.tab;
  for (const id of followers) if ((counts[id] ?? 0) > (memory.counts[id] ?? 0)) tab = id;
  return { tab, counts };
}
