// Runs every benchmark and prints one table: each figure beside its floor,
// the ratio and the goal, medians over repeated runs, and the machine's load
// average when the runs started and ended.
//
//   node bench/report.mjs   (REPEAT=n repeats the single-shot benchmarks, default 3;
//                            ONLY=refresh,streaming runs only the benchmarks with those labels;
//                            EDITOR_ARGS passes flags to bench/editor-bench.mjs)
//
// Each benchmark prints, as its last line, `JSON: {"figures": [...]}` where a
// figure is {name, value, unit, floor?, floorName?, goal?}. A benchmark that
// fails or prints no such line shows "—" in its rows.
import { spawn } from "node:child_process";
import { loadavg } from "node:os";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(fileURLToPath(new URL("..", import.meta.url)));
const REPEAT = Math.max(1, Number(process.env.REPEAT ?? 3));
// EDITOR_ARGS="--runs 2 --keys 50" shortens the editor benchmark (its 500,000-character rows take minutes).
const editorArgs = (process.env.EDITOR_ARGS ?? "").split(/\s+/).filter(Boolean);

/// The benchmarks, and how often each runs (the ones with their own inner
/// repetitions run once). `expect` names the rows shown when one fails.
const benches = [
  { label: "start-up", args: ["bench/startup.mjs", String(process.env.RUNS ?? 10)], repeat: 1,
    expect: ["start-up to first paint", "peak memory"] },
  { label: "refresh", args: ["bench/refresh-bench.mjs"], repeat: 1, expect: ["refresh of 5,000 documents in 200 folders"] },
  { label: "editor", args: ["bench/editor-bench.mjs", ...editorArgs], repeat: 1, expect: ["editor (bench/editor-bench.mjs)"] },
  { label: "editor alone", args: ["bench/editor-bench.mjs", "--page", ...editorArgs], repeat: 1, optional: true, expect: [] },
  { label: "writing aids", args: ["bench/writing-aids-bench.mjs"], repeat: 1, expect: ["search of 5,000 documents"] },
  { label: "find", args: ["bench/find-bench.mjs"], repeat: 1, expect: ["find in 500,000 characters"] },
  { label: "copilot", args: ["bench/copilot-bench.mjs"], repeat: 1, expect: ["copilot keystroke median"] },
  { label: "links", args: ["bench/links-bench.mjs"], repeat: 1, expect: ["backlinks after a rescan, 5,000 documents"] },
  { label: "streaming", args: ["bench/ai-bench.mjs"], repeat: REPEAT,
    expect: ["5 MB model answer: throughput", "5 MB model answer: longest frame", "five reviews streaming while typing: longest frame"] },
];

const only = process.env.ONLY ? new Set(process.env.ONLY.split(",")) : null;

/// The last `JSON:` line of a benchmark's output, as a list of figures.
export function figuresOf(output) {
  const line = output.split("\n").reverse().find((l) => l.startsWith("JSON:"));
  if (!line) return null;
  let data;
  try {
    data = JSON.parse(line.slice(5));
  } catch {
    return null;
  }
  const list = Array.isArray(data) ? data : data?.figures;
  const figures = [];
  if (Array.isArray(list)) {
    for (const f of list) if (f && typeof f.name === "string") figures.push(f);
  } else if (list && typeof list === "object") {
    // {name: value} or {name: {value, floor, ...}}
    for (const [name, v] of Object.entries(list)) {
      if (typeof v === "number") figures.push({ name, value: v });
      else if (v && typeof v === "object") figures.push({ name, ...v, value: v.value ?? v.now ?? v.median });
    }
  }
  return figures;
}

function run(args) {
  return new Promise((done) => {
    const child = spawn(process.execPath, args, { cwd: repo, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      process.stderr.write(d);
    });
    child.stderr.on("data", (d) => process.stderr.write(d));
    child.on("close", (code) => done({ code, out }));
    child.on("error", () => done({ code: -1, out }));
  });
}

const median = (xs) => {
  const s = xs.filter((x) => typeof x === "number" && Number.isFinite(x)).sort((a, b) => a - b);
  if (s.length === 0) return null;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const fmt = (n, unit = "") => {
  if (typeof n !== "number" || !Number.isFinite(n)) return "—";
  const digits = Math.abs(n) >= 100 ? 0 : Math.abs(n) >= 10 ? 1 : 2;
  return `${n.toFixed(digits)}${unit ? " " + unit : ""}`;
};
const load = () => loadavg().map((x) => x.toFixed(2)).join(" ");

const loadAtStart = load();
const startedAt = new Date().toISOString().slice(0, 16).replace("T", " ");
const rows = [];
for (const bench of benches.filter((b) => !only || only.has(b.label))) {
  const runs = [];
  for (let i = 0; i < bench.repeat; i++) {
    process.stderr.write(`\n== ${bench.label} (${i + 1}/${bench.repeat}): node ${bench.args.join(" ")}\n`);
    const { code, out } = await run(bench.args);
    const figures = figuresOf(out);
    if (figures) runs.push(figures);
    else if (!bench.optional) process.stderr.write(`== ${bench.label}: exit ${code}, no JSON line\n`);
  }
  if (runs.length === 0) {
    for (const name of bench.expect) rows.push({ name, value: null, unit: "", floor: null, floorName: "", goal: "", runs: 0 });
    continue;
  }
  const names = [...new Set(runs.flat().map((f) => f.name))];
  for (const name of names) {
    const same = runs.map((r) => r.find((f) => f.name === name)).filter(Boolean);
    const first = same[0];
    rows.push({
      name,
      value: median(same.map((f) => f.value)),
      unit: first.unit ?? "",
      floor: median(same.map((f) => f.floor)),
      floorName: first.floorName ?? "",
      goal: first.goal ?? "",
      ratio: median(same.map((f) => f.ratio)),
      runs: same.length,
    });
  }
}

const table = [["figure", "value", "floor", "ratio", "goal", "runs"]];
for (const r of rows) {
  const ratio = r.floor ? r.value / r.floor : r.ratio;
  table.push([
    r.name,
    fmt(r.value, r.unit),
    r.floor === null ? "—" : `${fmt(r.floor, r.unit)}${r.floorName ? ` (${r.floorName})` : ""}`,
    typeof ratio === "number" && Number.isFinite(ratio) ? `${ratio.toFixed(2)}×` : "—",
    r.goal || "—",
    String(r.runs),
  ]);
}
const widths = table[0].map((_, i) => Math.max(...table.map((row) => [...row[i]].length)));
const line = (row) => "| " + row.map((c, i) => c + " ".repeat(widths[i] - [...c].length)).join(" | ") + " |";
console.log(`\nbench ${startedAt} UTC, load average (1/5/15 min) at start ${loadAtStart}, at end ${load()}`);
console.log(line(table[0]));
console.log("|" + widths.map((w) => "-".repeat(w + 2)).join("|") + "|");
for (const row of table.slice(1)) console.log(line(row));
