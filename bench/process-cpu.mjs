// CPU time the app's processes spend while a benchmark measures, by process
// and thread (from /proc, Linux only). On a machine of two cores the page's
// keys share them with the shell's network and window threads, the web
// engine's drawing threads and the test's own model server; a frame's wall
// time depends on all of them, and CPU time is what a loaded machine does
// not inflate.
//   const cpu = startProcessCpu(app.process.pid);  ...  const account = cpu.stop();
import { readFileSync, readdirSync } from "node:fs";

const TICK_MS = 10; // USER_HZ is 100 on Linux

function stat(path) {
  try {
    const text = readFileSync(path, "utf8");
    // the name is in parentheses and may hold spaces
    const close = text.lastIndexOf(")");
    const name = text.slice(text.indexOf("(") + 1, close);
    const fields = text.slice(close + 2).split(" ");
    return { name, ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

/// The process `root` and every process below it.
function tree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const s = stat(`/proc/${entry}/stat`);
    if (!s) continue;
    if (!children.has(s.ppid)) children.set(s.ppid, []);
    children.get(s.ppid).push(Number(entry));
  }
  const all = [];
  for (const queue = [root]; queue.length; ) {
    const pid = queue.shift();
    all.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return all;
}

/// The kind of a process of the app: the shell, or the web engine's renderer, GPU or utility process.
function kind(pid, root) {
  if (pid === root) return "shell";
  try {
    const type = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " "));
    return type ? type[1] : "other";
  } catch {
    return "other";
  }
}

/// CPU ticks by "process kind/thread name" (threads of a name summed).
function sample(root) {
  const out = new Map();
  for (const pid of tree(root)) {
    const k = kind(pid, root);
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      const s = stat(`/proc/${pid}/task/${tid}/stat`);
      if (!s) continue;
      // numbered thread names ("ThreadPoolForeg", "QThread") are summed by their stem
      const key = `${k}/${s.name.replace(/[\d:]+$/, "")}`;
      out.set(key, (out.get(key) ?? 0) + s.ticks);
    }
  }
  return out;
}

/// Starts counting; `stop()` gives the CPU milliseconds since, by process
/// kind and by its busiest threads, and this Node process's own (the model
/// server and the benchmark's driving) as "bench".
export function startProcessCpu(root) {
  const before = sample(root);
  const ownBefore = process.cpuUsage();
  return {
    stop(threads = 8) {
      const after = sample(root);
      const own = process.cpuUsage(ownBefore);
      const byThread = new Map();
      for (const [key, ticks] of after) {
        const ms = (ticks - (before.get(key) ?? 0)) * TICK_MS;
        if (ms > 0) byThread.set(key, ms);
      }
      const byKind = {};
      for (const [key, ms] of byThread) {
        const k = key.slice(0, key.indexOf("/"));
        byKind[k] = (byKind[k] ?? 0) + ms;
      }
      byKind.bench = Math.round((own.user + own.system) / 1000);
      return {
        ms: byKind,
        busiestThreads: Object.fromEntries([...byThread].sort((a, b) => b[1] - a[1]).slice(0, threads)),
      };
    },
  };
}
