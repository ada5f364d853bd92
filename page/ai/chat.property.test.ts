/// Properties of the stream parsers over any input: the event-stream reader
/// and the think-tag splitter never throw, and the way the bytes or pieces
/// are split never changes what comes out.
import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { SseReader, ThinkSplitter } from "./chat";

type Piece = ["r" | "c", string];

function recorder() {
  const pieces: Piece[] = [];
  const push = (kind: "r" | "c") => (text: string) => {
    if (text === "") return;
    const last = pieces[pieces.length - 1];
    if (last && last[0] === kind) last[1] += text;
    else pieces.push([kind, text]);
  };
  return { pieces, content: push("c"), reasoning: push("r") };
}

/// Cuts `length` units at the given offsets (any order, duplicates allowed).
function cutPoints(offsets: number[], length: number): number[] {
  return [...new Set(offsets.map((o) => o % (length + 1)))].sort((a, b) => a - b);
}

function readBytes(bytes: Uint8Array, cuts: number[]) {
  const rec = recorder();
  const reader = new SseReader({ onContent: rec.content, onReasoning: rec.reasoning });
  let from = 0;
  let done = false;
  for (const to of [...cuts, bytes.length]) {
    if (!done && reader.push(bytes.subarray(from, to))) done = true;
    from = to;
  }
  if (!done) reader.finish();
  return { pieces: rec.pieces, done };
}

function splitText(pieces: string[]) {
  const rec = recorder();
  const splitter = new ThinkSplitter();
  for (const p of pieces) splitter.feed(p, rec.content, rec.reasoning);
  splitter.flush(rec.content, rec.reasoning);
  return rec.pieces;
}

// Text that often holds the tags and their fragments, and characters of every width.
const tagged = fc
  .array(fc.oneof(fc.string({ unit: "grapheme" }), fc.constantFrom("<think>", "</think>", "<th", "ink>", "</", "😀", "中文", "\r", "\n")), { maxLength: 12 })
  .map((parts) => parts.join(""));

const event = fc.oneof(
  tagged.map((content) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`),
  tagged.map((r) => `data:${JSON.stringify({ choices: [{ delta: { reasoning_content: r, content: r.slice(1) } }] })}\r\n`),
  tagged.map((content) => `data: ${JSON.stringify({ choices: [{ message: { content } }] })}\n`),
  fc.constantFrom(": keep-alive\n\n", "event: x\n", "data: {broken\n", "data: [DONE]\n", "data:\n", "\n"),
  fc.string({ unit: "binary" }),
);

describe("event-stream reader over any input", () => {
  it("any split of the bytes gives what the unsplit bytes give", () => {
    fc.assert(
      fc.property(fc.array(event, { maxLength: 10 }), fc.array(fc.nat(), { maxLength: 12 }), (events, offsets) => {
        const bytes = new TextEncoder().encode(events.join(""));
        expect(readBytes(bytes, cutPoints(offsets, bytes.length))).toEqual(readBytes(bytes, []));
      }),
    );
  });

  it("arbitrary bytes never make it throw, whole or a byte at a time", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 400 }), (bytes) => {
        const whole = readBytes(bytes, []);
        expect(readBytes(bytes, Array.from({ length: bytes.length }, (_, i) => i))).toEqual(whole);
      }),
    );
  });
});

describe("think-tag splitter over any input", () => {
  it("any split of the text gives what the unsplit text gives, and loses nothing but the tags", () => {
    fc.assert(
      fc.property(tagged, fc.array(fc.nat(), { maxLength: 10 }), (text, offsets) => {
        const cuts = cutPoints(offsets, text.length);
        const pieces = [0, ...cuts].map((from, i) => text.slice(from, [...cuts, text.length][i]));
        const whole = splitText([text]);
        expect(splitText(pieces)).toEqual(whole);
        const out = whole.map((p) => p[1]).join("");
        expect(out.length).toBeLessThanOrEqual(text.length);
        expect(text.replace(/<think>|<\/think>/g, "").length).toBeLessThanOrEqual(out.length);
      }),
    );
  });
});
