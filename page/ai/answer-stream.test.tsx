// @vitest-environment jsdom
// A streamed answer reaches its card in many small pieces; what the card
// shows and holds must be exactly what one piece would have given.
import { describe, expect, it } from "vitest";
import { Answer, BLOCKS_PER_GROUP } from "./Answer";
import { streamIntoCard, type StreamedText } from "./card-stream";
import { mount } from "./testing/dom";

/// Cuts `text` into pieces of the given sizes, in turn, by code point or by UTF-16 unit.
function cut(text: string, sizes: number[]): string[] {
  const pieces: string[] = [];
  for (let at = 0, i = 0; at < text.length; i++) {
    const size = sizes[i % sizes.length];
    pieces.push(text.slice(at, at + size));
    at += size;
  }
  return pieces;
}

const paragraphs = Array.from({ length: BLOCKS_PER_GROUP * 3 + 5 }, (_, i) =>
  i % 7 === 3 ? "```js\nconst a = 1;\n\nconst b = 2;\n```" : i % 5 === 0 ? `## 第${i}节\n\n- 要点 **${i}**\n- 😀 表情` : `第${i}段：论述缺少一手资料。`,
).join("\n\n");

describe("a streamed answer", () => {
  it.each([
    ["one character at a time at the start, then large pieces", [1, 1, 1, 2000]],
    ["pieces that cut blocks, fences and surrogate pairs", [37, 13, 1, 61]],
    ["a few very large pieces", [5000]],
  ])("renders the same as the whole answer at once: %s", (_what, sizes) => {
    const whole = mount(<Answer className="a" text={paragraphs} />);
    let text = "";
    const grown = mount(<Answer className="a" text={text} />);
    for (const piece of cut(paragraphs, sizes)) {
      text += piece;
      grown.rerender(<Answer className="a" text={text} />);
    }
    expect(grown.container.innerHTML).toBe(whole.container.innerHTML);
    // a new answer in the same place (a re-run) starts over
    grown.rerender(<Answer className="a" text="" />);
    expect(grown.container.textContent).toBe("");
    grown.rerender(<Answer className="a" text="新的回答" />);
    expect(grown.container.textContent?.trim()).toBe("新的回答");
  });

  it("reaches its card whole, in one update per scheduled run, the rest when it ends", () => {
    let card: StreamedText & { id: string } = { id: "c", content: "", reasoning: "" };
    let updates = 0;
    const scheduled: (() => void)[] = [];
    const pieces = streamIntoCard<typeof card>(
      (edit) => {
        updates++;
        card = edit(card);
      },
      (run) => scheduled.push(run),
    );
    const content = cut(paragraphs, [3, 1, 9]);
    const reasoning = cut("先通读，😀再检查。".repeat(20), [2, 5]);
    content.forEach((piece, i) => {
      pieces.content(piece);
      if (reasoning[i]) pieces.reasoning(reasoning[i]);
      if (i % 50 === 49) scheduled.splice(0).forEach((run) => run());
    });
    expect(updates).toBe(Math.floor(content.length / 50));
    pieces.flush();
    scheduled.splice(0).forEach((run) => run());
    expect(card).toEqual({ id: "c", content: paragraphs, reasoning: "先通读，😀再检查。".repeat(20) });
    expect(updates).toBe(Math.floor(content.length / 50) + (content.length % 50 ? 1 : 0));
  });
});
