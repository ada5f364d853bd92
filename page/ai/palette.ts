/// The prompt palette's filtering and keys, apart from its view.

import type { PromptRecord } from "./prompts";

/// Prompts whose names contain the trimmed query, ignoring letter case.
export function filterPrompts<P extends Pick<PromptRecord, "name">>(prompts: readonly P[], query: string): P[] {
  const q = query.trim().toLowerCase();
  return q ? prompts.filter((p) => p.name.toLowerCase().includes(q)) : [...prompts];
}

export type PaletteAction = { kind: "move"; active: number } | { kind: "pick"; index: number } | { kind: "close" } | null;

/// What a key in the search field does, given the active entry and the number of entries.
export function paletteKey(key: string, active: number, count: number): PaletteAction {
  switch (key) {
    case "Escape":
      return { kind: "close" };
    case "ArrowDown":
      return { kind: "move", active: Math.max(0, Math.min(active + 1, count - 1)) };
    case "ArrowUp":
      return { kind: "move", active: Math.max(active - 1, 0) };
    case "Enter":
      return count > 0 && active < count ? { kind: "pick", index: active } : null;
    default:
      return null;
  }
}
