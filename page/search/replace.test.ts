import { describe, expect, it } from "vitest";
import { compileQuery } from "../editor/find/core";
import { applyReplace, planReplace, undoReplace, type OpenDocument, type ReplaceDeps } from "./replace";

const q = (text: string, regex = false) => compileQuery(text, { caseSensitive: false, wholeWord: false, regex })!.query!;

/// Files in memory, with every write and history version in order.
function disk(files: Record<string, string>, open: OpenDocument | null = null) {
  const log: string[] = [];
  const deps: ReplaceDeps = {
    readText: async (path) => {
      if (!(path in files)) throw new Error("没有这个文件");
      return files[path];
    },
    writeText: async (path, text) => {
      if (path.includes("只读")) throw new Error("只读");
      log.push(`write ${path}`);
      files[path] = text;
    },
    keepVersion: async (path, text, kept) => void log.push(`${kept ? "keep" : "version"} ${path} ${text}`),
    openDocument: () => open,
  };
  return { files, log, deps };
}

describe("workspace replace", () => {
  it("previews, writes each file with its old version kept first, and refuses a file changed since it was read", async () => {
    const d = disk({ "/w/a.md": "张三来了\n", "/w/b.md": "**张三**与张三\n", "/w/c.md": "张三\n", "/w/d.md": "无关\n" });
    const query = q("张三");
    const plan = await planReplace(["/w/a.md", "/w/b.md", "/w/c.md", "/w/d.md", "/w/gone.md"], query, "李四", d.deps);
    expect(plan.files.map((f) => [f.path, f.changes.map((c) => `${c.before}[${c.match}→${c.replacement}]${c.after}`)])).toEqual([
      ["/w/a.md", ["[张三→李四]来了"]],
      ["/w/b.md", ["**[张三→李四]**与张三", "**张三**与[张三→李四]"]],
      ["/w/c.md", ["[张三→李四]"]],
    ]);
    // Another program changes c.md after the preview.
    d.files["/w/c.md"] = "张三，改过了\n";
    // The author unticks the second change of b.md.
    const outcome = await applyReplace(plan.files, (f) => (f.path === "/w/b.md" ? [0] : f.changes.map((_, i) => i)), query, "李四", d.deps);
    expect(outcome).toMatchObject({ documents: 2, places: 2, changedOnDisk: ["/w/c.md"], failed: [] });
    expect(d.files).toEqual({ "/w/a.md": "李四来了\n", "/w/b.md": "**李四**与张三\n", "/w/c.md": "张三，改过了\n", "/w/d.md": "无关\n" });
    expect(d.log.slice(0, 3)).toEqual(["keep /w/a.md 张三来了\n", "write /w/a.md", "version /w/a.md 李四来了\n"]);

    // One undo puts back every file that still holds what was written.
    d.files["/w/b.md"] += "后来又写了一句\n";
    const undone = await undoReplace(outcome.undo, d.deps);
    expect(undone).toEqual({ restored: 1, changedSince: ["/w/b.md"], failed: [] });
    expect(d.files["/w/a.md"]).toBe("张三来了\n");
    expect(d.files["/w/b.md"]).toBe("**李四**与张三\n后来又写了一句\n");
  });

  it("a failed write is reported and the rest goes on", async () => {
    const d = disk({ "/w/只读.md": "张三\n", "/w/b.md": "张三\n" });
    const query = q("张三");
    const plan = await planReplace(Object.keys(d.files), query, "李四", d.deps);
    const outcome = await applyReplace(plan.files, (f) => f.changes.map((_, i) => i), query, "李四", d.deps);
    expect(outcome.failed).toEqual([{ path: "/w/只读.md", error: "只读" }]);
    expect(outcome.documents).toBe(1);
  });

  it("changes the open document through its editor, and takes it back there", async () => {
    const calls: string[] = [];
    let changedSince = false;
    const open: OpenDocument = {
      path: "/w/open.md",
      changes: () => [{ from: 1, to: 3, line: 0, before: "", match: "张三", after: "", replacement: "李四" }],
      apply: (chosen) => {
        calls.push(`apply ${chosen.join(",")}`);
        return { undo: () => (calls.push("undo"), !changedSince) };
      },
      keepVersion: async () => void calls.push("keep"),
    };
    const d = disk({ "/w/open.md": "张三（磁盘上的旧文）\n" }, open);
    const query = q("张三");
    const plan = await planReplace(["/w/open.md"], query, "李四", d.deps);
    expect(plan.files[0].open).toBe(true);
    const outcome = await applyReplace(plan.files, () => [0], query, "李四", d.deps);
    expect(calls).toEqual(["keep", "apply 0"]);
    expect(d.log.filter((l) => l.startsWith("write"))).toEqual([]);
    changedSince = true;
    expect(await undoReplace(outcome.undo, d.deps)).toEqual({ restored: 0, changedSince: ["/w/open.md"], failed: [] });
  });

  it("lists at most the limit of changes", async () => {
    const files = Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`/w/${i}.md`, "的".repeat(400)]));
    const d = disk(files);
    const plan = await planReplace(Object.keys(files), q("的"), "地", d.deps);
    expect(plan.truncated).toBe(true);
    expect(plan.files.reduce((n, f) => n + f.changes.length, 0)).toBeLessThanOrEqual(5000);
  });
});
