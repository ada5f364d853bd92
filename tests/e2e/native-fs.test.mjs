// The file-system service on real files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, readFileSync, existsSync, statSync, symlinkSync, chmodSync, readdirSync, mkdirSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, sleep } from "./harness.mjs";

test("granted file operations on real files, and the refused ones", async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const dir = mkdtempSync(join(tmpdir(), "qb-fs-"));
  const fs = (op, args) => app.request("fs", op, args);

  await t.test("text: create, replace, read back exactly", async () => {
    const p = join(dir, "章节 一.md");
    const text = "# 标题\r\n\n正文\u3000全角空格 😀\n";
    await fs("writeTextFile", { path: p, contents: "旧" });
    await fs("writeTextFile", { path: p, contents: text });
    assert.equal(readFileSync(p, "utf8"), text);
    assert.equal(await fs("readTextFile", { path: p }), text);
  });

  await t.test("create-only never replaces", async () => {
    const p = join(dir, "once.md");
    await fs("writeTextFile", { path: p, contents: "first", createNew: true });
    const r = await app.tryRequest("fs", "writeTextFile", { path: p, contents: "second", createNew: true });
    assert.equal(r.ok, false);
    assert.match(r.error, /文件已存在/);
    assert.equal(readFileSync(p, "utf8"), "first");
  });

  await t.test("a replaced file keeps its permissions; a symlink is written through", async () => {
    const p = join(dir, "script.md");
    writeFileSync(p, "x");
    chmodSync(p, 0o640);
    await fs("writeTextFile", { path: p, contents: "y" });
    assert.equal(statSync(p).mode & 0o777, 0o640);
    const link = join(dir, "link.md");
    symlinkSync(p, link);
    await fs("writeTextFile", { path: link, contents: "through" });
    assert.equal(readFileSync(p, "utf8"), "through");
    assert.ok(statSync(link, { throwIfNoEntry: false }) && readFileSync(link, "utf8") === "through");
  });

  await t.test("bytes, folders, listing, rename, remove", async () => {
    const bytes = Buffer.from([0, 1, 2, 255, 254]);
    const img = join(dir, "a.assets", "deep", "img.png");
    await fs("mkdir", { path: join(dir, "a.assets", "deep"), recursive: true });
    await fs("writeFile", { path: img, data: bytes.toString("base64") });
    assert.deepEqual(readFileSync(img), bytes);
    const listing = await fs("readDir", { path: join(dir, "a.assets") });
    assert.deepEqual(listing, [{ name: "deep", isFile: false, isDirectory: true }]);
    await fs("rename", { from: img, to: join(dir, "moved.png") });
    assert.ok(!existsSync(img) && existsSync(join(dir, "moved.png")));
    await fs("remove", { path: join(dir, "moved.png") });
    assert.ok(!existsSync(join(dir, "moved.png")));
  });

  await t.test("rename onto an existing file is refused and both survive", async () => {
    const a = join(dir, "a.md");
    const b = join(dir, "b.md");
    writeFileSync(a, "A");
    writeFileSync(b, "B");
    const r = await app.tryRequest("fs", "rename", { from: a, to: b });
    assert.equal(r.ok, false);
    assert.match(r.error, /已有同名文件/);
    assert.equal(readFileSync(a, "utf8"), "A");
    assert.equal(readFileSync(b, "utf8"), "B");
  });

  await t.test("many texts in one request; what cannot be read as text is empty", async () => {
    const bulk = join(dir, "批量");
    mkdirSync(join(bulk, "文件夹.md"), { recursive: true });
    execFileSync("mkfifo", [join(bulk, "管道.md")]);
    writeFileSync(join(bulk, "gbk.md"), Buffer.from([0xc4, 0xe3, 0xba, 0xc3]));
    const names = Array.from({ length: 995 }, (_, i) => `笔记 ${i}.md`);
    for (const [i, name] of names.entries()) writeFileSync(join(bulk, name), `第 ${i} 篇 [[甲]]\n`);
    const odd = ["文件夹.md", "管道.md", "gbk.md", "缺失.md", "空.md"];
    writeFileSync(join(bulk, "空.md"), "");
    const paths = [...names, ...odd].map((n) => join(bulk, n));
    const texts = await fs("readTextFiles", { paths });
    assert.equal(Object.keys(texts).length, 1000);
    names.forEach((name, i) => assert.equal(texts[join(bulk, name)], `第 ${i} 篇 [[甲]]\n`));
    for (const name of odd) assert.equal(texts[join(bulk, name)], "", name);
    const over = await app.tryRequest("fs", "readTextFiles", { paths: [...paths, join(bulk, "多一个.md")] });
    assert.equal(over.error, "一次最多读取 1000 个文件");
  });

  await t.test("a tree listing holds each folder's listing, and goes only where its limits allow", async () => {
    const root = join(dir, "树");
    const folders = ["卷一/章一/节一/段一/句一", "卷一/.obsidian/x", ".git/objects", "node_modules/pkg", "卷二/dist/y", "journal"];
    for (const f of folders) mkdirSync(join(root, f), { recursive: true });
    for (const f of ["a.md", "卷一/b.md", "卷一/章一/c.md", "卷一/章一/节一/d.md", "卷一/章一/节一/段一/e.md", ".隐.md", "journal/2024-05-01.md"]) {
      writeFileSync(join(root, f), "");
    }
    symlinkSync(join(root, "卷一"), join(root, "卷二", "回到卷一")); // a folder link that loops back
    symlinkSync(join(root, "a.md"), join(root, "卷二", "链接.md"));
    symlinkSync(join(root, "无此处"), join(root, "卷二", "断链.md"));
    execFileSync("mkfifo", [join(root, "卷二", "管道.md")]); // neither file nor folder
    const limits = { depth: 3, skipNames: ["node_modules", ".git", "dist", "target"], skipHidden: true };
    // one text: "<kind><name>/" per item; a listed folder's items follow it up to an empty token
    const decode = (text) => {
      const open = [[]];
      for (const token of text.split("/").slice(0, -1)) {
        if (token === "") open.pop();
        else {
          const item = { name: token.slice(1), isFile: token[0] === "f", isDirectory: "dD".includes(token[0]) };
          open.at(-1).push(item);
          if (token[0] === "D") open.push((item.items = []));
        }
      }
      return open[0];
    };
    const tree = decode(await fs("listTree", { path: root, ...limits }));
    const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    const listedFolders = [];
    const check = async (folder, items, level) => {
      listedFolders.push(folder.slice(root.length) || "/");
      const plain = items.map(({ items: _, ...item }) => item).sort(byName);
      assert.deepEqual(plain, [...(await fs("readDir", { path: folder }))].sort(byName), folder);
      for (const item of items) {
        const into = item.isDirectory && level < limits.depth && !limits.skipNames.includes(item.name) && !item.name.startsWith(".");
        assert.equal(Array.isArray(item.items), into, join(folder, item.name));
        if (into) await check(join(folder, item.name), item.items, level + 1);
      }
    };
    await check(root, tree, 0);
    assert.deepEqual(listedFolders.sort(), [
      "/", "/journal", "/卷一", "/卷一/章一", "/卷一/章一/节一", "/卷二", "/卷二/回到卷一", "/卷二/回到卷一/章一",
    ].sort());
    const refused = [
      [{ path: join(root, "无此处"), depth: 1 }, /无法列出/],
      [{ path: "树", depth: 1 }, /绝对路径/],
      [{ path: root, depth: 99 }, /depth/],
      [{ path: root }, /depth/],
    ];
    for (const [args, message] of refused) assert.match((await app.tryRequest("fs", "listTree", args)).error, message);
  });

  await t.test("errors name the file and the reason", async () => {
    const cases = [
      ["readTextFile", { path: join(dir, "missing.md") }, /无法读取 .*missing\.md/],
      ["readTextFile", { path: "relative.md" }, /绝对路径/],
      ["writeTextFile", { path: join(dir, "no-such-dir", "x.md"), contents: "" }, /无法写入 .*x\.md：/],
      ["readDir", { path: join(dir, "missing") }, /无法列出/],
      ["writeFile", { path: join(dir, "x.bin"), data: "***" }, /Base64/],
    ];
    for (const [op, args, message] of cases) {
      const r = await app.tryRequest("fs", op, args);
      assert.equal(r.ok, false, op);
      assert.match(r.error, message);
    }
    const latin1 = join(dir, "gbk.txt");
    writeFileSync(latin1, Buffer.from([0xc4, 0xe3, 0xba, 0xc3]));
    const r = await app.tryRequest("fs", "readTextFile", { path: latin1 });
    assert.match(r.error, /不是 UTF-8/);
  });

  await t.test("operations outside the capability are refused", async () => {
    for (const op of ["exists", "stat", "copyFile", "truncate", "readFile", "watch"]) {
      const r = await app.tryRequest("fs", op, { path: join(dir, "a.md") });
      assert.equal(r.ok, false);
      assert.equal(r.error, `不允许的操作：fs.${op}`);
    }
    for (const [service, op] of [["dialog", "message"], ["dialog", "confirm"], ["window", "setSize"], ["window", "create"]]) {
      const r = await app.tryRequest(service, op, {});
      assert.equal(r.error, `不允许的操作：${service}.${op}`);
    }
  });
});

test("a crash in the middle of saving never leaves a truncated file", async () => {
  const dir = mkdtempSync(join(tmpdir(), "qb-crash-"));
  const target = join(dir, "book.md");
  const size = 4 * 1024 * 1024;
  const versions = ["甲", "乙", "丙"].map((c) => c.repeat(size / 3));
  writeFileSync(target, versions[0]);
  for (let round = 0; round < 4; round++) {
    const app = await launchApp();
    try {
      await app.evaluate((path, size) => {
        const texts = ["甲", "乙", "丙"].map((c) => c.repeat(size / 3));
        let i = 0;
        const loop = () => window.__qbTest.request("fs", "writeTextFile", { path, contents: texts[i++ % 3] }).then(loop, loop);
        loop();
      }, target, size);
      await sleep(400 + round * 350);
      app.process.kill("SIGKILL");
      await app.waitForExit();
    } finally {
      await app.close();
    }
    const text = readFileSync(target, "utf8");
    assert.ok(versions.includes(text), `round ${round}: file holds a whole version (length ${text.length})`);
  }
  // leftovers of the interrupted writes are hidden files, never the target
  assert.ok(readdirSync(dir).filter((n) => !n.startsWith(".")).every((n) => n === "book.md"));
});
