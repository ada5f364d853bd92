// A CPU profile of the app's page while a benchmark runs (CDP Profiler), and
// a short account of it: how long the page was idle, where the time went,
// and what ran in the three longest stretches without a pause (a long frame's cause).
//   const profile = await startProfile(app);  ...  const summary = await profile.stop(path);
import { writeFileSync } from "node:fs";

const IDLE = new Set(["(idle)", "(program)", "(garbage collector)"]);

function where(node) {
  const f = node.callFrame;
  const file = f.url ? f.url.replace(/^.*\//, "") : "";
  return `${f.functionName || "(anonymous)"}${file ? ` ${file}:${f.lineNumber + 1}` : ""}`;
}

function top(counts, n) {
  return [...counts].sort((a, b) => b[1] - a[1]).slice(0, n).map(([name, ms]) => ({ name, ms: Math.round(ms) }));
}

/// The account of a profile: idle share, heaviest functions by self time, and the longest busy stretches.
export function summarise(profile, n = 12) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const self = new Map();
  let idle = 0;
  let total = 0;
  // Busy stretches: consecutive samples outside (idle); a pause of a sample or more ends one.
  let stretch = { start: profile.startTime, ms: 0, self: new Map() };
  const stretches = [stretch];
  let t = profile.startTime;
  profile.samples.forEach((id, i) => {
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    t += dt * 1000;
    total += dt;
    const node = byId.get(id);
    const name = node.callFrame.functionName;
    if (name === "(idle)") {
      idle += dt;
      if (stretch.ms > 0) stretches.push((stretch = { start: t, ms: 0, self: new Map() }));
      else stretch.start = t;
      return;
    }
    const key = IDLE.has(name) ? name : where(node);
    self.set(key, (self.get(key) ?? 0) + dt);
    stretch.ms += dt;
    // a stretch is told by its outermost frames below the task's entry, not only leaves
    let outer = node;
    for (let up = parent.get(outer.id); up !== undefined && byId.get(up).callFrame.url; up = parent.get(up)) outer = byId.get(up);
    const label = `${where(outer)} > ${key}`;
    stretch.self.set(label, (stretch.self.get(label) ?? 0) + dt);
  });
  const longest = stretches.sort((a, b) => b.ms - a.ms).slice(0, 3);
  return {
    totalMs: Math.round(total),
    idleMs: Math.round(idle),
    heaviest: top(self, n),
    longestBusyStretches: longest.map((s) => ({ ms: Math.round(s.ms), atMs: Math.round((s.start - profile.startTime) / 1000), inside: top(s.self, 8) })),
  };
}

export async function startProfile(app) {
  const cdp = await app.page.createCDPSession();
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 500 });
  await cdp.send("Profiler.start");
  return {
    async stop(path) {
      const { profile } = await cdp.send("Profiler.stop");
      await cdp.detach().catch(() => {});
      if (path) writeFileSync(path, JSON.stringify(profile));
      return summarise(profile);
    },
  };
}
