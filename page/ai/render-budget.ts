/// How much Markdown rendering one turn of the page does. A fast answer can
/// bring many new groups of blocks at once; drawing them all in one frame
/// would hold the page (and the author's typing) for as long as they take.
/// Each turn draws groups until the budget is spent; the rest waits for the
/// next frame. The budget is shared by every answer drawn in the turn.

import { typing } from "../common/typing";

/// Rendering time one turn may spend before further groups wait for the next frame.
export const RENDER_BUDGET_MS = 6;

let turnStart: number | null = null;

/// True while the current turn has budget left; the first call of a turn starts its clock.
export function budgetLeft(): boolean {
  const now = performance.now();
  if (turnStart === null) {
    turnStart = now;
    // The turn ends when the code running now (a whole React render) has finished.
    queueMicrotask(() => (turnStart = null));
  }
  return now - turnStart < RENDER_BUDGET_MS;
}

/// The longest drawing waits for an idle moment while the author types.
export const TYPING_DRAW_WAIT_MS = 200;

/// Runs `run` at the next frame (or soon, where there are no frames); the
/// returned function cancels it. While the author types it runs once the
/// page is idle after the key has been drawn instead.
export function nextFrame(run: () => void): () => void {
  if (typing() && typeof requestIdleCallback === "function") {
    const id = requestIdleCallback(run, { timeout: TYPING_DRAW_WAIT_MS });
    return () => cancelIdleCallback(id);
  }
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(run, 16);
  return () => clearTimeout(id);
}
