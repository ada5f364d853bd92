// Copilot benchmark (figures, no assertions): keystroke-to-screen delay in a
// 10,000-character document in the real app, with the copilot
//  1. off,
//  2. on with its default debounce (the check waits for a pause),
//  3. on with a 1 ms debounce and no cooldown while every tenth keystroke is
//     a "？": the check runs after nearly every keystroke and answer cards
//     stream in from a model server on 127.0.0.1 while the author types.
// Run: node bench/copilot-bench.mjs   (QUILLBOX_TEST_BINARY picks the binary)
import { CARET, INSTRUMENT, longDocument, stats } from "./editor-bench.mjs";
import { startReviewApp, openDoc } from "../tests/e2e/ai-support.mjs";
import { sleep } from "../tests/e2e/harness.mjs";

const KEYSTROKES = 200;
const ms = (n) => `${n.toFixed(1)} ms`;

async function typeTimed(app, keyAt) {
  await app.evaluate(CARET, "end");
  await sleep(300);
  await app.evaluate(() => window.__keyBench.watch());
  for (let i = 0; i < KEYSTROKES; i++) {
    const key = keyAt(i);
    if (key.length === 1 && key.charCodeAt(0) > 127) await app.page.keyboard.sendCharacter(key);
    else await app.page.keyboard.press(key);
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
const asking = (i) => (i % 10 === 9 ? "？" : "a");

const results = [
  await run("copilot off", { "quillbox.copilotEnabled": "false" }, plain),
  await run("copilot on, default debounce", {}, plain),
  await run("copilot on, 1 ms debounce, questions", { "quillbox.copilotDebounceMs": "1", "quillbox.copilotCooldownMs": "1" }, asking),
];
console.log(`${KEYSTROKES} keystrokes at the end of a 10,000-character document, the real app`);
console.log("setting                                  median     p90        cards  requests");
for (const r of results) console.log(`${r.name.padEnd(40)} ${ms(r.median).padEnd(10)} ${ms(r.p90).padEnd(10)} ${String(r.cards).padEnd(6)} ${r.requests}`);
