// @vitest-environment jsdom
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { ParserState } from "@milkdown/kit/transformer";
import { describe, expect, it } from "vitest";

import { matchFromList } from "./node-match";
import { openEditor } from "./testing/jsdom";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "fixtures");
const corpus = readdirSync(fixtures)
  .filter((name) => name.endsWith(".md"))
  .map((name) => [name, readFileSync(join(fixtures, name), "utf8")] as const);

describe("the reader's lookup of node and mark kinds", () => {
  it("reads every fixture into the very document the kit's own lookup makes", async () => {
    const editor = await openEditor("");
    try {
      const kitsRead = (text: string) => {
        const state = new ParserState(editor.view.state.schema);
        state.run(editor.remark, text);
        return state.toDoc();
      };
      const extra = ["*a **b** [[链接]] `c` ~~d~~ $x$*", "| a | b |\n|---|---|\n| 1 | 2 |\n", "- [ ] x\n- [x] y\n\n> q\n", "<b>html</b>\n\n![i](p.png)\n"];
      for (const [name, text] of [...corpus, ...extra.map((t, i) => [`extra ${i}`, t] as const)]) {
        expect(editor.parse(text).eq(kitsRead(text)), name).toBe(true);
      }
    } finally {
      await editor.close();
    }
  });

  it("takes the first kind that matches, and leaves a piece none matches to the kit's lookup", () => {
    const ran: string[] = [];
    const kind = (name: string, type: string) => ({
      spec: { parseMarkdown: { match: (node: { type: string }) => node.type === type, runner: () => void ran.push(name) } },
    });
    const kitsNext: unknown[] = [];
    const state = {
      next(nodes?: unknown) {
        kitsNext.push(nodes);
        return state;
      },
      run: () => state,
      toDoc: () => null,
    };
    matchFromList(state, [kind("first", "p"), kind("second", "p"), kind("text", "text")]);
    state.next([{ type: "p" }, { type: "text" }, { type: "unknown" }]);
    expect(ran).toEqual(["first", "text"]);
    expect(kitsNext).toEqual([[{ type: "unknown" }]]);
  });
});
