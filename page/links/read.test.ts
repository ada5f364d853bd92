import { describe, expect, it } from "vitest";

import { BulkChunk, readTexts, type TextReader } from "./read";

// 2,500 paths: three bulk requests, the last one short. Every seventh cannot be read.
const paths = Array.from({ length: 2 * BulkChunk + 500 }, (_, i) => `/ws/${i}-文.md`);
const readable = (i: number) => i % 7 !== 0;
const expected = paths.map((p, i) => (readable(i) ? `正文 ${p}` : ""));

const one = async (path: string) => {
  const i = paths.indexOf(path);
  if (!readable(i)) throw new Error("无法读取：" + path);
  return `正文 ${path}`;
};

/// A bulk reader that answers like the shell and records each request's size,
/// failing the requests whose index is listed.
function bulk(failing: number[] = []) {
  const sizes: number[] = [];
  const reader: TextReader = {
    one,
    many: async (chunk) => {
      const n = sizes.push(chunk.length) - 1;
      if (failing.includes(n)) throw new Error("要读取的文本过多：请分批读取");
      return Object.fromEntries(chunk.map((p) => [p, readable(paths.indexOf(p)) ? `正文 ${p}` : ""]));
    },
  };
  return { reader, sizes };
}

describe("reading many documents", () => {
  it.each([
    ["one at a time", one, null],
    ["in bulk, chunked", bulk(), [BulkChunk, BulkChunk, 500]],
    ["in bulk, a failed chunk read one at a time", bulk([1]), [BulkChunk, BulkChunk, 500]],
  ] as const)("%s gives every text in order, empty where unreadable", async (_, source, sizes) => {
    const read = typeof source === "function" ? source : source.reader;
    expect(await readTexts(read, paths)).toEqual(expected);
    if (typeof source !== "function") expect([...source.sizes].sort((a, b) => b - a)).toEqual(sizes);
  });

  it("takes a path missing from a bulk answer as empty", async () => {
    const read: TextReader = { one, many: async () => ({ [paths[1]]: "甲" }) };
    expect(await readTexts(read, paths.slice(0, 3))).toEqual(["", "甲", ""]);
  });
});
