/// When a streaming card is next redrawn. Card updates of every streaming
/// answer run together, on an animation frame and at most every
/// CARD_UPDATE_MS: each update repaints the growing cards, and a few updates
/// a second read as live text at a fraction of the painting.

export const CARD_UPDATE_MS = 100;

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
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(runFrameQueue);
  else runFrameQueue();
}

export const scheduleCardUpdate: Schedule = (run) => {
  frameQueue.push(run);
  if (frameQueue.length > 1) return;
  const wait = lastRun + CARD_UPDATE_MS - performance.now();
  if (wait > 0) setTimeout(onFrame, wait);
  else onFrame();
};
