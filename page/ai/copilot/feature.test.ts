import { describe, expect, it, vi } from "vitest";
import { PageShellCore, type EditorHandle } from "../../shell/lifecycle";
import { MemoryFs, memoryServices } from "../../shell/testServices";
import type { ChatCallbacks } from "../chat";
import { aiSettingsSaved } from "../settings";
import { markJournalQuiet } from "../../journal/feature";
import { CopilotCards, copilotFeatureWith } from "./feature";

const WS = "/w";
const DOC = "/w/稿.md";
const OTHER = "/w/另一篇.md";

/// A page shell core with the copilot plugged in, hand-run timers and an
/// editor whose text and cursor the test sets.
function shell(store: Record<string, string> = {}) {
  // Requests wait for the loaded AI settings: here they are already known.
  aiSettingsSaved({ baseUrl: "http://model.test/v1/chat/completions", apiKey: "", model: "m" });
  const fs = new MemoryFs({ [DOC]: "前文。\n", [OTHER]: "另一篇。\n" });
  const { services, store: kept } = memoryServices(fs, { store: { "quillbox.workspace": WS, ...store } });
  const timers = new Map<number, { fn: () => void; ms: number }>();
  let nextTimer = 1;
  services.setTimer = (fn, ms) => {
    timers.set(nextTimer, { fn, ms });
    return nextTimer++;
  };
  services.clearTimer = (h) => void timers.delete(h as number);
  const streams: { callbacks: ChatCallbacks; signal?: AbortSignal }[] = [];
  const core = new PageShellCore(services, [
    // the journal marks its documents quiet
    (core) => ({ on: { switched: (path) => markJournalQuiet(core, path) } }),
    copilotFeatureWith({
      streamChat: async (_s, _m, callbacks, signal) => void streams.push({ callbacks, signal }),
      buildMaterialsPrompt: async () => "",
    }),
  ]);
  const editor = { text: "", atEnd: true };
  const handle: EditorHandle = {
    getMarkdown: () => editor.text,
    insertMarkdown: () => {},
    insertQuote: () => {},
    getCursorBlock: () => ({ text: editor.text.split("\n\n").at(-1)!, atEnd: editor.atEnd }),
    applyFormat: () => {},
  };
  const type = (text: string) => {
    editor.text = text;
    core.editorChanged(text);
  };
  const copilotTimers = () => [...timers.values()].filter((t) => t.ms !== 2000);
  const fireCopilot = () => {
    const [entry] = [...timers.entries()].filter(([, t]) => t.ms !== 2000);
    timers.delete(entry[0]);
    entry[1].fn();
  };
  const open = (text: string, path: string | null) => {
    core.switchDocument(text, path);
    editor.text = text;
    core.editorReady({} as HTMLElement, handle);
  };
  return { core, kept, streams, type, open, copilotTimers, fireCopilot };
}

const Q = "前文。\n\n这个数据究竟从哪里来？";

describe("the copilot in the page shell", () => {
  it("restarts the debounce on every real change, with the delay read from the store", () => {
    const s = shell({ "quillbox.copilotDebounceMs": "500" });
    s.open("前文。\n", DOC);
    s.type("前文。\n\n这");
    expect(s.copilotTimers().map((t) => t.ms)).toEqual([500]);
    s.kept.set("quillbox.copilotDebounceMs", "junk");
    s.type(Q);
    expect(s.copilotTimers().map((t) => t.ms)).toEqual([3000]);
    s.type("前文。\n");
    expect(s.copilotTimers().map((t) => t.ms)).toEqual([3000]);
    s.open("另一篇。\n", OTHER);
    expect(s.copilotTimers()).toEqual([]);
  });

  it("makes a card when the timer fires; a switch ends its stream and keeps it with its document", async () => {
    const s = shell();
    s.open("前文。\n", DOC);
    s.type(Q);
    s.fireCopilot();
    await vi.waitFor(() =>
      expect(s.core.get(CopilotCards)).toMatchObject([{ kind: "answer", status: "streaming", trigger: "这个数据究竟从哪里来？" }]),
    );
    const id = s.core.get(CopilotCards)[0].id;
    expect(s.core.inFlightIds).toEqual([id]);
    await vi.waitFor(() => expect(s.streams.length).toBe(1));
    s.streams[0].callbacks.onContent?.("半截回答");

    s.open("另一篇。\n", OTHER);
    expect(s.core.get(CopilotCards)).toEqual([]);
    expect(s.core.inFlightIds).toEqual([]);
    expect(s.streams[0].signal?.aborted).toBe(true);
    s.streams[0].callbacks.onDone?.({ complete: false });
    s.open(Q, DOC);
    expect(s.core.get(CopilotCards)).toMatchObject([{ id, status: "done", content: "半截回答" }]);
  });

  it("stays quiet in a journal entry", () => {
    const s = shell();
    s.open("", `${WS}/journal/2026-03-01.md`);
    s.type("今天为什么又拖延了这么久？");
    s.fireCopilot();
    expect(s.core.get(CopilotCards)).toEqual([]);
  });
});
