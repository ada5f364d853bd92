import "./session.mjs";
import { writeFileSync } from "node:fs";
const { launchApp } = await import("../tests/e2e/harness.mjs");
const { makeWorkspace, openStoredWorkspace } = await import("../tests/e2e/shell-helpers.mjs");
const text = "# 论修改的勇气\n\n写作的人大概都有这样的经验：初稿写完的那一刻，觉得它好极了；放上三天再看，觉得它糟透了。\n\n## 一、删除\n\n“删掉你最喜欢的句子”——这是**老编辑**常说的话。《文心雕龙》里说：“规范本体谓之镕，剪截浮词谓之裁。”English words, 2026 年 12 月，100% 的把握？\n\n- 要点一：龘靐齉与葛城\n- 要点二：「引号」、（括号）、……省略号！\n\n> 引文一段，看看仿宋和楷体之外的宋体如何。\n";
const app = await launchApp();
try {
  await openStoredWorkspace(app, makeWorkspace({ "稿.md": text }));
  await app.evaluate(() => [...document.querySelectorAll(".ft-file")].find((e) => e.textContent === "稿.md").click());
  await app.evaluate(() => new Promise((r) => { const c = () => document.querySelector(".ProseMirror h1") ? document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(r))) : requestAnimationFrame(c); c(); }));
  await new Promise((r) => setTimeout(r, 1000));
  const el = await app.page.$(".editor-root");
  writeFileSync(process.argv[2], await el.screenshot());
  console.log("faces", await app.evaluate(() => [...document.fonts].filter((f) => f.status === "loaded" && f.family.includes("Text")).map((f) => f.weight + ":" + f.unicodeRange.slice(0, 8)).join(" ")));
} finally { await app.close(); }
