// Copilot benchmark (figures, no assertions): keystroke-to-screen delay in a
// 10,000-character document in the real app, with the copilot
//  1. off,
//  2. on with its default debounce (the check waits for a pause),
//  3. on with a 1 ms debounce: the check runs after nearly every keystroke
//     (and stops at the missing punctuation),
//  4. the same while every tenth keystroke is a "?": answer cards stream in
//     from a model server on 127.0.0.1 while the author types.
// Run: node bench/copilot-bench.mjs   (QUILLBOX_TEST_BINARY picks the binary;
// KEYSTROKES sets the count, COPILOT_ONLY a part of a setting's name; not
// ONLY, which bench/report.mjs sets to its own list of benchmark labels)
import { CARET, INSTRUMENT, longDocument, stats } from "./editor-bench.mjs";
import { startReviewApp, openDoc } from "../tests/e2e/ai-support.mjs";
import { sleep } from "../tests/e2e/harness.mjs";

const KEYSTROKES = Number(process.env.KEYSTROKES ?? 100);
const ms = (n) => `${n.toFixed(1)} ms`;

async function typeTimed(app, keyAt) {
  await app.evaluate(CARET, "end");
  await sleep(300);
  await app.evaluate(() => window.__keyBench.watch());
  for (let i = 0; i < KEYSTROKES; i++) {
    await app.page.keyboard.press(keyAt(i));
    await app.page.waitForFunction((n) => window.__keyBench.samples.length >= n, { polling: "raf" }, i + 1);
  }
  return stats(await app.evaluate(() => window.__keyBench.samples));
}

async function run(name, store, keyAt) {
  const env = await startReviewApp({ files: { "长稿.md": longDocument(10_000) } });
  try {
    const { app, server } = env;
    server.setDefault({ reasoning: "想一想。", content: "这是一段回答，".repeat(40), pieces: 2, delayMs: 15 });
    await app.setStore(store);
    await openDoc(app, "长稿.md", "长篇测试稿");
    await app.evaluate(INSTRUMENT);
    await app.focusWindow();
    const result = await typeTimed(app, keyAt);
    const cards = await app.evaluate(() => {
      [...document.querySelectorAll(".sp-tab")].find((b) => b.textContent === "副驾").click();
      return document.querySelectorAll(".cp-card").length;
    });
    return { name, ...result, cards, requests: server.requests.length };
  } finally {
    await env.close();
  }
}

const plain = () => "a";
// A key press (so the probe sees its key-down): "?" ends a question as "？" does.
const asking = (i) => (i % 10 === 9 ? "?" : "a");

const settings = [
  ["copilot off", { "quillbox.copilotEnabled": "false" }, plain],
  ["copilot on, default debounce", {}, plain],
  ["copilot on, 1 ms debounce, no question", { "quillbox.copilotDebounceMs": "1", "quillbox.copilotCooldownMs": "1" }, plain],
  ["copilot on, 1 ms debounce, questions", { "quillbox.copilotDebounceMs": "1", "quillbox.copilotCooldownMs": "1" }, asking],
].filter(([name]) => !process.env.COPILOT_ONLY || name.includes(process.env.COPILOT_ONLY));
console.log(`${KEYSTROKES} keystrokes at the end of a 10,000-character document, the real app`);
console.log("setting                                  median     p90        cards  requests");
const results = [];
for (const [name, store, keys] of settings) {
  const r = await run(name, store, keys);
  results.push(r);
  console.log(`${r.name.padEnd(40)} ${ms(r.median).padEnd(10)} ${ms(r.p90).padEnd(10)} ${String(r.cards).padEnd(6)} ${r.requests}`);
}
const off = results.find((r) => r.name === "copilot off");
console.log("JSON: " + JSON.stringify({
  figures: results.filter((r) => r !== off).map((r) => ({ name: `copilot keystroke median, ${r.name.replace("copilot on, ", "")}`,
    value: r.median, unit: "ms", ...(off ? { floor: off.median, floorName: "copilot off" } : {}) })),
}));
