/// <reference types="node" />
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openMaterialSource } from "./open-source";
import { nodeFs } from "./testing/node-fs";

describe("opening a material's source", () => {
  let root: string;
  beforeAll(async () => {
    root = await mkdtemp(join(tmpdir(), "quillbox-sources-"));
    await writeFile(join(root, "年报 2025.md"), "x");
    await mkdir(join(root, "访谈"));
  });
  afterAll(() => rm(root, { recursive: true, force: true }));

  const cases: { source: () => string; opens: () => string | null }[] = [
    { source: () => "https://example.com/报告?a=1", opens: () => "https://example.com/%E6%8A%A5%E5%91%8A?a=1" },
    { source: () => "  HTTP://Example.com/a  ", opens: () => "http://example.com/a" },
    { source: () => join(root, "年报 2025.md"), opens: () => "file://" + join(root, "年报 2025.md").split("/").map(encodeURIComponent).join("/") },
    { source: () => join(root, "访谈") + "/", opens: () => "file://" + join(root, "访谈").split("/").map(encodeURIComponent).join("/") + "/" },
    // should be refused: not on disk, or not a web address
    { source: () => join(root, "不存在.md"), opens: () => null },
    { source: () => `${root}/访谈/../年报 2025.md`, opens: () => null },
    { source: () => "javascript:alert(document.domain)", opens: () => null },
    { source: () => "JavaScript:alert(1)//https://example.com", opens: () => null },
    { source: () => "data:text/html,<script>alert(1)</script>", opens: () => null },
    { source: () => "file:///etc/passwd", opens: () => null },
    { source: () => "quillbox://localhost/index.html", opens: () => null },
    { source: () => "quillbox-file://localhost/etc/passwd", opens: () => null },
    { source: () => "mailto:a@example.com", opens: () => null },
    { source: () => "//evil.example/x", opens: () => null },
    { source: () => "www.example.com", opens: () => null },
    { source: () => "https://", opens: () => null },
  ];

  it.each(cases.map((c, i) => [i, c] as const))("case %i", async (_i, c) => {
    const opened: string[] = [];
    const source = c.source();
    const result = await openMaterialSource(source, { open: (a) => void opened.push(a), readDir: nodeFs.readDir });
    const want = c.opens();
    expect({ source, opened }).toEqual({ source, opened: want === null ? [] : [want] });
    expect(result).toBe(want !== null);
  });
});
