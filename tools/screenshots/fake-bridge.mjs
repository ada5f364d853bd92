// A stand-in for the native shell's bridge, for looking at the page in a
// plain headless Chromium: file-system requests go to the real disk, dialogs
// answer from a queue, commands and events are recorded. Used by the
// screenshot script when the real app is not at hand.

import * as fsp from "node:fs/promises";
import { dirname } from "node:path";

export async function installFakeBridge(page) {
  const state = { dialogAnswers: [], commands: [], dialogs: [] };

  async function handle(raw) {
    const { id, service, op, args } = JSON.parse(raw);
    try {
      return JSON.stringify({ id, ok: true, value: (await serve(service, op, args)) ?? null });
    } catch (e) {
      return JSON.stringify({ id, ok: false, error: String(e?.message ?? e) });
    }
  }

  async function serve(service, op, a) {
    if (service === "fs") {
      switch (op) {
        case "readTextFile":
          return fsp.readFile(a.path, "utf8");
        case "writeTextFile":
          await fsp.writeFile(a.path, a.contents, { flag: a.createNew ? "wx" : "w" });
          return null;
        case "mkdir":
          await fsp.mkdir(a.path, { recursive: a.recursive });
          return null;
        case "readDir":
          return (await fsp.readdir(a.path, { withFileTypes: true })).map((d) => ({
            name: d.name,
            isFile: d.isFile(),
            isDirectory: d.isDirectory(),
          }));
        case "rename":
          try {
            await fsp.access(a.to);
            throw new Error("目标已存在：" + a.to);
          } catch (e) {
            if (e.code !== "ENOENT") throw e;
          }
          await fsp.mkdir(dirname(a.to), { recursive: true });
          await fsp.rename(a.from, a.to);
          return null;
      }
    }
    if (service === "dialog") {
      state.dialogs.push({ op, ...a });
      return state.dialogAnswers.length ? state.dialogAnswers.shift() : null;
    }
    if (service === "command") {
      state.commands.push(op);
      return null;
    }
    return null;
  }

  await page.exposeFunction("__qbHandle", handle);
  await page.evaluateOnNewDocument(() => {
    const replies = [];
    const events = [];
    window.__qbEmit = (name, payload) => events.forEach((cb) => cb(name, JSON.stringify(payload)));
    window.__quillboxBridge = Promise.resolve({
      post(request) {
        window.__qbHandle(request).then((message) => replies.forEach((cb) => cb(message)));
      },
      reply: { connect: (cb) => replies.push(cb) },
      event: { connect: (cb) => events.push(cb) },
      stream: { connect: () => {} },
    });
  });
  return state;
}
