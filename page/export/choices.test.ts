// @vitest-environment jsdom
import { expect, it } from "vitest";
import { exportChoices } from "./ExportControl";

it("offers the open document, then each folder holding documents as a book, in the tree's order", () => {
  const entry = (relPath: string, isDir = false) => ({ name: relPath.split("/").pop()!, path: "/w/" + relPath, relPath, depth: 0, isDir });
  const entries = [entry("卷一", true), entry("卷一/第一章.md"), entry("卷一/第二章.md"), entry("空", true), entry("序.md")];
  const choices = exportChoices({ workspace: "/w/长夜", docPath: "/w/卷一/第二章.md", currentText: "", entries, untitled: "未命名" });
  expect(choices.map((c) => [c.title, c.chapters])).toEqual([["第二章", 1], ["长夜", 3], ["卷一", 2]]);
  expect(exportChoices({ workspace: null, docPath: null, currentText: "", entries: [], untitled: "未命名" })).toEqual([
    { id: "document", title: "未命名", chapters: 1 },
  ]);
});
