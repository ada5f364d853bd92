// Review streaming benchmark (figures, no assertions), in the real app:
//  1. a 5 MB answer pushed through the whole path (the shell's HTTP service,
//     the event-stream reader, the think-tag splitter, card rendering):
//     throughput, and the longest frame while it streams;
//  2. five reviews streaming at once while the author types: the page's
//     longest frame and the keystroke-to-screen delay.
// Run: node bench/ai-bench.mjs [throughput|typing]   (QUILLBOX_TEST_BINARY picks the binary)
// PROFILE=<file> also takes a CPU profile of the page through each measured
// run (<file>.throughput.cpuprofile, <file>.typing.cpuprofile) and prints an
// account of it: idle time, heaviest functions, the longest busy stretch.
// TRACE=<file> records a browser trace instead (<file>.throughput.json, …) and
// prints the page's main-thread time by kind of work.
import "./session.mjs";
import { sleep, waitFor } from "../tests/e2e/harness.mjs";
import { isDone, openDoc, readCards, selectText, startReviewApp } from "../tests/e2e/ai-support.mjs";
import { startProfile } from "./cpu-profile.mjs";
import { startTrace } from "./trace.mjs";
import { startProcessCpu } from "./process-cpu.mjs";

/// A profile of the run when PROFILE names a file, else nothing.
async function maybeProfile(app, name) {
  if (process.env.TRACE) {
    const trace = await startTrace(app);
    return { stop: () => trace.stop(`${process.env.TRACE}.${name}.json`) };
  }
  if (!process.env.PROFILE) return { stop: async () => undefined };
  const profile = await startProfile(app);
  return { stop: () => profile.stop(`${process.env.PROFILE}.${name}.cpuprofile`) };
}

const MB = 1024 * 1024;

/// A long answer in the shape reviews take: headings, lists, paragraphs.
function bigAnswer(bytes) {
  const para = "这一段论述把行业共识当成了独到判断，缺少可核实的数据支撑，需要补充一手资料。".repeat(4);
  const parts = [];
  let size = 0;
  for (let i = 1; size < bytes; i++) {
    const block = i % 5 === 0 ? `## 第${i}节\n\n- 要点一：${para.slice(0, 30)}\n- 要点二：**${para.slice(30, 50)}**\n` : `${para}\n`;
    parts.push(block);
    size += Buffer.byteLength(block) + 1;
  }
  return parts.join("\n");
}

/// Frame timing inside the page: every animation frame's distance to the last.
const FRAME_PROBE = () => {
  const probe = (window.__frames = { deltas: [], last: performance.now(), start: performance.now(), on: true, longestAt: 0, longest: 0 });
  const tick = (now) => {
    if (probe.deltas.length > 0 && now - probe.last > probe.longest) [probe.longest, probe.longestAt] = [now - probe.last, probe.last - probe.start];
    probe.deltas.push(now - probe.last);
    probe.last = now;
    if (probe.on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};
const FRAME_STOP = () => {
  window.__frames.on = false;
  const d = window.__frames.deltas.slice(1).sort((a, b) => a - b);
  const pct = (p) => d[Math.min(d.length - 1, Math.floor(d.length * p))];
  // longestStartsAtMs: when the longest frame began, from the probe's start (to find it in a profile)
  return { frames: d.length, median: pct(0.5), p95: pct(0.95), p99: pct(0.99), longest: d[d.length - 1], longestStartsAtMs: Math.round(window.__frames.longestAt) };
};

async function pick(app, label) {
  await waitFor(() => app.evaluate(() => !!document.querySelector(".floating-toolbar")), { what: "toolbar" });
  await app.evaluate((l) => [...document.querySelectorAll(".flt-btn")].find((b) => b.textContent === l).click(), label);
}

const round = (n) => Math.round(n * 10) / 10;

async function throughput() {
  const env = await startReviewApp({ files: { "稿.md": "# 稿\n\n需要评审的一段话。\n" } });
  try {
    const { app, server } = env;
    await openDoc(app, "稿.md", "需要评审");
    await app.evaluate(() => (window.__qbTest.keepBodies = false));
    const content = bigAnswer(5 * MB);
    const bytes = Buffer.byteLength(content);
    server.next({ reasoning: "先通读全文，再逐节检查。", content, pieces: 24, prepared: true });
    await selectText(app, "需要评审的一段话。");
    // The clock starts at the pick: the toolbar's own way to the screen
    // (its code loads on first use) is not part of the answer's.
    await waitFor(() => app.evaluate(() => !!document.querySelector(".floating-toolbar")), { what: "toolbar" });
    await app.evaluate(FRAME_PROBE);
    const profile = await maybeProfile(app, "throughput");
    const processes = startProcessCpu(app.process.pid);
    // Start and end are taken on the page's clock: the end by a check at
    // every frame (a cheap probe: reading the card's text while it streams
    // would itself block the page), not by a poll from here every 100 ms.
    await app.evaluate(() => {
      const watch = (window.__answerWatch = { start: performance.now(), end: 0 });
      const check = () => {
        const card = document.querySelector(".challenge-card");
        // done when the stream has ended and the whole answer is drawn
        const done = !!card && !card.querySelector(".card-status.streaming") && !!card.querySelector(".card-content .md-block") &&
          !card.querySelector(".card-content[data-drawing]");
        if (done) watch.end = performance.now();
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
    await pick(app, "证据检查");
    const watch = await waitFor(() => app.evaluate(() => window.__answerWatch.end && window.__answerWatch), {
      timeout: 600000,
      interval: 100,
      what: "the 5 MB answer",
    });
    const processCpuMs = processes.stop();
    const seconds = (watch.end - watch.start) / 1000;
    const frames = await app.evaluate(FRAME_STOP);
    const cpu = await profile.stop();
    const shown = await app.evaluate(() => document.querySelector(".card-content").textContent.length);
    return {
      answerMB: round(bytes / MB),
      characters: content.length,
      shownCharacters: shown,
      seconds: round(seconds),
      MBperSecond: round(bytes / MB / seconds),
      frames,
      processCpuMs,
      ...(cpu ? { cpu } : {}),
    };
  } finally {
    await env.close();
  }
}

/// Types at the end of the document and measures each keystroke until it is on screen.
async function typeAndMeasure(app) {
  await app.evaluate(() => {
    const p = [...document.querySelectorAll(".ProseMirror p")].at(-1);
    const range = document.createRange();
    range.selectNodeContents(p);
    range.collapse(false);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    document.querySelector(".ProseMirror").focus();
  });
  await app.evaluate(FRAME_PROBE);
  const cpu = startProcessCpu(app.process.pid);
  const started = Date.now();
  const delays = [];
  const text = "作者一边等评审一边继续写下去".repeat(6);
  for (const ch of text) {
    const t0 = Date.now();
    await app.page.keyboard.sendCharacter(ch);
    await app.evaluate(
      (c) =>
        new Promise((resolve) => {
          const check = () => (document.querySelector(".ProseMirror").textContent.endsWith(c) ? requestAnimationFrame(() => resolve()) : requestAnimationFrame(check));
          check();
        }),
      ch,
    );
    delays.push(Date.now() - t0);
    await sleep(25);
  }
  const processes = cpu.stop();
  const seconds = (Date.now() - started) / 1000;
  const frames = await app.evaluate(FRAME_STOP);
  delays.sort((a, b) => a - b);
  return {
    keystrokes: delays.length,
    seconds,
    processCpuMs: processes,
    keystrokeToScreenMs: { median: delays[delays.length >> 1], p95: delays[Math.floor(delays.length * 0.95)], longest: delays.at(-1) },
    frames,
  };
}

async function fiveWhileTyping() {
  const env = await startReviewApp({ files: { "稿.md": "# 稿\n\n第一段要评审。\n\n第二段也要评审。\n\n在这里打字：\n" } });
  try {
    const { app, server } = env;
    await openDoc(app, "稿.md", "在这里打字");
    const answer = bigAnswer(60 * 1024);
    // the pace of a fast provider: a few characters an event (PIECES), an event every DELAY_MS
    const pieces = Number(process.env.PIECES ?? 3);
    const delayMs = Number(process.env.DELAY_MS ?? 8);
    for (let i = 0; i < 5; i++) server.next({ reasoning: "想一想。".repeat(20), content: answer, pieces, delayMs });
    for (const label of ["调查研究", "证据检查", "反方辩手", "洞察还是共识", "陈词滥调检测"]) {
      await selectText(app, "第一段要评审。");
      await pick(app, label);
    }
    await waitFor(() => server.openCount() === 5, { what: "five streams" });
    const profile = await maybeProfile(app, "typing");
    const typing = await typeAndMeasure(app);
    const cpu = await profile.stop();
    const streaming = server.openCount();
    const lengths = await app.evaluate(() => [...document.querySelectorAll(".challenge-card")].map((c) => c.querySelector(".card-content")?.textContent.length ?? "collapsed"));
    return { pace: { charactersPerEvent: pieces, msBetweenEvents: delayMs }, streamsOpenAtEnd: streaming, newestCardLength: lengths[0], ...typing, ...(cpu ? { cpu } : {}) };
  } finally {
    await env.close();
  }
}

async function typingAlone() {
  const env = await startReviewApp({ files: { "稿.md": "# 稿\n\n第一段要评审。\n\n第二段也要评审。\n\n在这里打字：\n" } });
  try {
    await openDoc(env.app, "稿.md", "在这里打字");
    return await typeAndMeasure(env.app);
  } finally {
    await env.close();
  }
}

const which = process.argv[2];
const results = {};
if (!which || which === "throughput") results.throughput = await throughput();
if (!which || which === "typing") {
  results.typingWithoutReviews = await typingAlone();
  results.fiveWhileTyping = await fiveWhileTyping();
}
console.log(JSON.stringify(results, null, 2));
const figures = [];
if (results.throughput) {
  const t = results.throughput;
  figures.push({ name: "5 MB model answer: throughput", value: t.MBperSecond, unit: "MB/s", goal: "≥ 8 MB/s" });
  figures.push({ name: "5 MB model answer: longest frame", value: t.frames.longest, unit: "ms", goal: "≤ 50 ms" });
}
if (results.fiveWhileTyping) {
  const [alone, five] = [results.typingWithoutReviews, results.fiveWhileTyping];
  figures.push({ name: "five reviews streaming while typing: longest frame", value: five.frames.longest, unit: "ms",
    floor: alone.frames.longest, floorName: "typing, no reviews", goal: "≤ 33 ms" });
  figures.push({ name: "five reviews streaming while typing: keystroke median", value: five.keystrokeToScreenMs.median, unit: "ms",
    floor: alone.keystrokeToScreenMs.median, floorName: "typing, no reviews" });
}
console.log("JSON: " + JSON.stringify({ figures }));
