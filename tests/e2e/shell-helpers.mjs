// Helpers for the page shell's end-to-end tests: a workspace on disk, the
// editor, the title bar, alerts and confirmations, and real mouse drags.

import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, existsSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { waitFor } from "./harness.mjs";

const run = promisify(execFile);

/// A workspace folder holding the given files (relative path → text).
export function makeWorkspace(files = {}) {
  const root = mkdtempSync(join(tmpdir(), "quillbox-ws-"));
  process.on("exit", () => rmSync(root, { recursive: true, force: true }));
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, rel)), { recursive: true });
    writeFileSync(join(root, rel), text);
  }
  return root;
}

export const read = (path) => (existsSync(path) ? readFileSync(path, "utf8") : null);

/// Today's local date, YYYY-MM-DD.
export function today() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/// Opens the workspace the way the page keeps it between starts, and waits
/// for its first scan to be drawn.
export async function openStoredWorkspace(app, workspace, store = {}) {
  await app.setStore({ "quillbox.workspace": workspace, ...store });
  await waitFor(() => app.evaluate(() => Number(document.querySelector(".app")?.dataset.scan) > 0), {
    what: "the first workspace scan",
  });
}

export const titleName = (app) => app.evaluate(() => document.querySelector(".tb-file-name")?.textContent);
export const hasDirtyDot = (app) => app.evaluate(() => !!document.querySelector(".dirty-dot"));
export const fileRows = (app) =>
  app.evaluate(() => [...document.querySelectorAll(".ft-file, .ft-dir")].map((e) => e.textContent));

/// Puts the caret at the end of the editor's text and types.
export async function typeInEditor(app, text) {
  await app.evaluate(() => {
    const surface = document.querySelector(".editor-root [contenteditable=true], .editor-root textarea");
    surface.focus();
    if (surface instanceof HTMLTextAreaElement) surface.setSelectionRange(surface.value.length, surface.value.length);
    else {
      const range = document.createRange();
      range.selectNodeContents(surface);
      range.collapse(false);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
    }
  });
  await app.type(text);
}

/// The page's alerts and confirmations since the test variant started.
export const jsDialogs = (app) => app.jsDialogs();

/// Waits until `count` alerts/confirmations have been recorded, then returns them all.
export async function waitForDialogs(app, count) {
  return waitFor(async () => {
    const all = await app.jsDialogs();
    return all.length >= count ? all : null;
  }, { what: `${count} alert/confirmation(s)` });
}

/// A real mouse drag on the test display from one element to another, each
/// found by its selector and text. Every step waits for the page to have
/// seen it (the drag started, the pointer is over the target, the drop
/// happened), so a busy machine only makes it slower.
export async function dragRow(app, from, to) {
  const where = await app.evaluate(
    (f, t) => {
      if (!window.__dragHooked) {
        window.__dragHooked = true;
        for (const type of ["dragstart", "dragover", "drop", "dragend"]) {
          document.addEventListener(
            type,
            (e) => window.__dragLog.push({ type, row: e.target.closest?.(".ft-file, .ft-dir")?.textContent ?? null }),
            true,
          );
        }
      }
      window.__dragLog = [];
      const centre = ([sel, text]) => {
        const el = [...document.querySelectorAll(sel)].find((e) => e.textContent === text);
        if (!el) throw new Error("no element " + sel + " " + text);
        const b = el.getBoundingClientRect();
        return [b.x + Math.min(24, b.width / 2), b.y + b.height / 2];
      };
      return {
        from: centre(f),
        to: centre(t),
        offset: [window.screenX, window.screenY + window.outerHeight - window.innerHeight],
      };
    },
    from,
    to,
  );
  const x = (...args) => run("xdotool", args.map(String), { env: app.xenv });
  const seen = (type, row) =>
    app.evaluate((type, row) => window.__dragLog.some((e) => e.type === type && (row === null || e.row === row)), type, row);
  const [ox, oy] = where.offset;
  const [sx, sy] = [Math.round(where.from[0] + ox), Math.round(where.from[1] + oy)];
  const [dx, dy] = [Math.round(where.to[0] + ox), Math.round(where.to[1] + oy)];

  await x("mousemove", sx, sy);
  await x("mousedown", 1);
  // Small moves past the drag threshold until the page reports the drag.
  let step = 0;
  await waitFor(async () => {
    step++;
    await x("mousemove", sx + Math.sign(dx - sx) * 2 * step, sy + Math.sign(dy - sy || 1) * 2 * step);
    return seen("dragstart", null);
  }, { interval: 100, what: "the drag to start" });
  // Then over the target, nudging by a pixel until the page sees the pointer there.
  const steps = 8;
  for (let i = 1; i <= steps; i++) await x("mousemove", Math.round(sx + ((dx - sx) * i) / steps), Math.round(sy + ((dy - sy) * i) / steps));
  let nudge = 0;
  await waitFor(async () => {
    await x("mousemove", dx + (nudge++ % 2), dy);
    return seen("dragover", to[1]);
  }, { interval: 100, what: `the drag to reach ${to[1]}` });
  await x("mouseup", 1);
  await waitFor(() => seen("drop", null).then((d) => d || seen("dragend", null)), { what: "the drop" });
}
