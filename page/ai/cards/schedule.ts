/// When a streaming card is next redrawn. Card updates of every streaming
/// answer run together, on an animation frame and at most every
/// CARD_UPDATE_MS: each update repaints the growing cards, and a few updates
/// a second read as live text at a fraction of the painting.
///
/// The author's keys go first: while they type (a key within TYPING_MS), the
/// updates come at most every CARD_UPDATE_TYPING_MS and wait for the page to
/// fall idle after the key has been drawn, at most TYPING_WAIT_MS beyond
/// their turn, so an answer never stops moving for long however fast the
/// author types. Each update is a frame the window draws again, and on a
/// machine without a GPU the shell's drawing of it shares the cores with
/// the author's keys.

import { typing } from "../../common/typing";

export const CARD_UPDATE_MS = 100;
/// The shortest time between two card updates while the author types.
export const CARD_UPDATE_TYPING_MS = 250;
/// The longest an update waits for an idle moment while the author types.
export const TYPING_WAIT_MS = 300;

export type Schedule = (run: () => void) => void;

let frameQueue: (() => void)[] = [];
let lastRun = -Infinity;

function runFrameQueue(): void {
  lastRun = performance.now();
  const runs = frameQueue;
  frameQueue = [];
  for (const run of runs) run();
}

function onFrame(): void {
  if (typing() && typeof requestIdleCallback === "function") requestIdleCallback(runFrameQueue, { timeout: TYPING_WAIT_MS });
  else if (typeof requestAnimationFrame === "function") requestAnimationFrame(runFrameQueue);
  else runFrameQueue();
}

export const scheduleCardUpdate: Schedule = (run) => {
  frameQueue.push(run);
  if (frameQueue.length > 1) return;
  const wait = lastRun + (typing() ? CARD_UPDATE_TYPING_MS : CARD_UPDATE_MS) - performance.now();
  if (wait > 0) setTimeout(onFrame, wait);
  else onFrame();
};
