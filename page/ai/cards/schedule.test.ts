// @vitest-environment jsdom
// Card updates and further drawing of long answers give way to the author's
// keys: while they type, both wait for an idle moment (with a bound), else
// they run at the next animation frame, merged across cards.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Waiting = { kind: "frame" | "idle"; run: () => void; timeout?: number };

let waiting: Waiting[];

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  vi.advanceTimersByTime(10_000);
  waiting = [];
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => waiting.push({ kind: "frame", run }));
  vi.stubGlobal("requestIdleCallback", (run: () => void, o?: { timeout?: number }) => waiting.push({ kind: "idle", run, timeout: o?.timeout }));
  vi.stubGlobal("cancelIdleCallback", () => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/// Runs what waits for a frame or an idle moment; returns the kinds it ran.
function runWaiting(): string[] {
  const now = waiting.splice(0);
  now.forEach((w) => w.run());
  return now.map((w) => w.kind);
}

const key = (type: string) => window.dispatchEvent(new Event(type));

describe("card updates while the author types", () => {
  it.each([
    { what: "no key at all", input: null, since: 0, kind: "frame" },
    { what: "a key just now", input: "keydown", since: 0, kind: "idle" },
    { what: "text input just now", input: "beforeinput", since: 50, kind: "idle" },
    { what: "an input method composing", input: "compositionupdate", since: 100, kind: "idle" },
    { what: "a key long ago", input: "keydown", since: 5_000, kind: "frame" },
  ])("$what: the update waits for $kind", async ({ input, since, kind }) => {
    const { scheduleCardUpdate, TYPING_WAIT_MS } = await import("./schedule");
    await import("../../common/typing");
    if (input) key(input);
    vi.advanceTimersByTime(since);
    const runs: string[] = [];
    scheduleCardUpdate(() => runs.push("a"));
    scheduleCardUpdate(() => runs.push("b"));
    expect(waiting.map((w) => w.kind)).toEqual([kind]);
    if (kind === "idle") expect(waiting[0].timeout).toBe(TYPING_WAIT_MS);
    expect(runs).toEqual([]);
    runWaiting();
    // two cards' updates, one run
    expect(runs).toEqual(["a", "b"]);
  });

  it.each([
    { what: "not typing", typing: false, gap: "CARD_UPDATE_MS", kind: "frame" },
    { what: "typing", typing: true, gap: "CARD_UPDATE_TYPING_MS", kind: "idle" },
  ] as const)("$what: runs no more often than every $gap", async ({ typing, gap, kind }) => {
    const schedule = await import("./schedule");
    const { scheduleCardUpdate } = schedule;
    let runs = 0;
    scheduleCardUpdate(() => runs++);
    runWaiting();
    if (typing) key("keydown");
    scheduleCardUpdate(() => runs++);
    expect(waiting).toEqual([]);
    vi.advanceTimersByTime(schedule[gap] - 1);
    expect(waiting).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(runWaiting()).toEqual([kind]);
    expect(runs).toBe(2);
  });

  it("a long answer's next groups are drawn at the next frame, or once idle while the author types", async () => {
    const { nextFrame, TYPING_DRAW_WAIT_MS } = await import("../render-budget");
    let drawn = 0;
    nextFrame(() => drawn++);
    key("keydown");
    nextFrame(() => drawn++);
    expect(waiting.map((w) => [w.kind, w.timeout])).toEqual([
      ["frame", undefined],
      ["idle", TYPING_DRAW_WAIT_MS],
    ]);
    runWaiting();
    expect(drawn).toBe(2);
  });
});
