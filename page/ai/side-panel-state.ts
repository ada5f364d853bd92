/// Which side-panel tab shows: the author's choice, until the number of
/// review or copilot cards grows.

export type SideTab = "reviews" | "materials" | "copilot";

export interface TabMemory {
  tab: SideTab;
  reviews: number;
  copilot: number;
}

export const initialTabs = (reviews = 0, copilot = 0): TabMemory => ({ tab: "reviews", reviews, copilot });

/// The tab after the counts were seen again; the copilot wins when both grew.
export function seeCounts(memory: TabMemory, reviews: number, copilot: number): TabMemory {
  if (reviews === memory.reviews && copilot === memory.copilot) return memory;
  let tab = memory.tab;
  if (reviews > memory.reviews) tab = "reviews";
  if (copilot > memory.copilot) tab = "copilot";
  return { tab, reviews, copilot };
}
