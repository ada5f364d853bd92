// A Chromium trace of the app's page while a benchmark runs, and a short
// account of the renderer's main thread: the self time of each kind of work
// (script, style, layout, paint, garbage collection, message handling), which
// a CPU profile lumps together as "(program)". On a shared machine a task's
// wall time counts the time the thread waited for a core; its CPU time
// ("tdur") does not, so the account gives both for the longest tasks.
//   const trace = await startTrace(app);  ...  const summary = await trace.stop(path);
import { writeFileSync } from "node:fs";

const CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink", "toplevel", "ipc", "mojom"];

/// Self time by event name on each renderer main thread, heaviest first.
export function summariseTrace(events, n = 20) {
  const mains = new Set(
    events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  const byThread = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (e.ph !== "X" || !mains.has(key) || e.dur === undefined) continue;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  const self = new Map();
  let busy = 0;
  let cpu = 0;
  const tasks = [];
  for (const list of byThread.values()) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stack = [];
    const close = (frame) => self.set(frame.name, (self.get(frame.name) ?? 0) + Math.max(0, frame.dur - frame.children));
    for (const e of list) {
      while (stack.length && stack.at(-1).end <= e.ts) close(stack.pop());
      if (stack.length) stack.at(-1).children += e.dur;
      else {
        busy += e.dur;
        cpu += e.tdur ?? 0;
        tasks.push(e);
      }
      stack.push({ name: e.name, end: e.ts + e.dur, dur: e.dur, children: 0 });
    }
    stack.forEach(close);
  }
  const ms = (us) => Math.round(us / 100) / 10;
  const span = tasks.length ? Math.max(...tasks.map((e) => e.ts + e.dur)) - Math.min(...tasks.map((e) => e.ts)) : 0;
  return {
    spanMs: Math.round(span / 1000),
    busyMs: Math.round(busy / 1000),
    cpuMs: Math.round(cpu / 1000),
    // the tasks that took the most CPU time, with their wall time
    longestTasks: tasks
      .sort((a, b) => (b.tdur ?? 0) - (a.tdur ?? 0))
      .slice(0, 5)
      .map((e) => ({ cpuMs: ms(e.tdur ?? 0), wallMs: ms(e.dur) })),
    heaviest: [...self].sort((a, b) => b[1] - a[1]).slice(0, n).map(([name, us]) => ({ name, ms: Math.round(us / 1000) })),
  };
}

export async function startTrace(app) {
  await app.page.tracing.start({ categories: CATEGORIES });
  return {
    async stop(path) {
      const buffer = await app.page.tracing.stop();
      if (path) writeFileSync(path, buffer);
      return summariseTrace(JSON.parse(Buffer.from(buffer).toString("utf8")).traceEvents);
    },
  };
}
