// A review goes only where the author sent it, whatever the credential
// storage does: a Secret Service that takes the call and never answers (a
// keyring waiting on an unlock prompt that cannot show), a session bus with
// no Secret Service, and no session bus at all. In each, a review picked at
// once after start-up reaches the local model server set in "AI 接口", the
// settings panel says the key could not be read, and saving other fields
// works and keeps going to the chosen server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { FIXTURES, fill, isDone, openDoc, pickFromToolbar, readCards, selectText, startReviewApp, waitNewestCard } from "./ai-support.mjs";

const CHAPTER = "# 第一章\n\n第一段：AI 正在改变商业。\n\n第二段：所有公司都会被重塑。\n";
// The shell's limit for a keychain call, shortened from its 10 s.
const KEYCHAIN_LIMIT_MS = 3000;

// A session bus that starts no service on demand: only what the test puts on it is there.
const BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

/// Starts a child and resolves once a line of its output satisfies `ready`.
function startChild(command, args, env, ready, what) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  return new Promise((resolve, reject) => {
    let buffer = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (d) => {
      buffer += d;
      let nl;
      while ((nl = buffer.indexOf("\n")) >= 0) {
        lines.push(buffer.slice(0, nl));
        buffer = buffer.slice(nl + 1);
        if (ready(lines.at(-1))) resolve({ child, lines, first: lines.at(-1) });
      }
    });
    child.on("exit", (code) => reject(new Error(`${what} ended (${code}) before it was ready`)));
    setTimeout(() => reject(new Error(`${what} was not ready`)), 20000).unref();
  });
}

async function privateBus() {
  const dir = mkdtempSync(join(tmpdir(), "qb-bus-"));
  writeFileSync(join(dir, "bus.conf"), BUS_CONFIG);
  const { child, first } = await startChild("dbus-daemon", ["--config-file", join(dir, "bus.conf"), "--print-address=1", "--nofork"], {}, (l) => l.startsWith("unix:"), "dbus-daemon");
  return {
    address: first.trim(),
    stop() {
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function silentSecretService(address) {
  const { child, lines } = await startChild(
    "/usr/bin/python3",
    [join(FIXTURES, "silent-secret-service.py")],
    { DBUS_SESSION_BUS_ADDRESS: address },
    (l) => l === "ready",
    "the silent Secret Service",
  );
  return { calls: () => lines.filter((l) => l.startsWith("call ")), stop: () => child.kill() };
}

const cases = [
  {
    name: "a Secret Service that never answers",
    async setup() {
      const bus = await privateBus();
      const service = await silentSecretService(bus.address);
      return {
        env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
        stop: () => (service.stop(), bus.stop()),
        check: () => assert.ok(service.calls().length > 0, "the app asked the Secret Service"),
        keyHint: /系统钥匙串没有应答/,
      };
    },
  },
  {
    name: "a session bus without a Secret Service",
    async setup() {
      const bus = await privateBus();
      return { env: { DBUS_SESSION_BUS_ADDRESS: bus.address }, stop: () => bus.stop(), check: () => {}, keyHint: /./ };
    },
  },
  {
    name: "no session bus at all",
    async setup() {
      return { env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/quillbox-bus" }, stop: () => {}, check: () => {}, keyHint: /./ };
    },
  },
];

for (const c of cases) {
  test(`credential storage: ${c.name}`, async (t) => {
    const storage = await c.setup();
    t.after(storage.stop);
    const env = await startReviewApp({
      files: { "第一章.md": CHAPTER },
      env: { ...storage.env, QUILLBOX_CREDENTIAL_TIMEOUT_MS: String(KEYCHAIN_LIMIT_MS) },
    });
    t.after(() => env.close());
    const { app, server } = env;

    await t.test("a review picked at once after start-up reaches the chosen local server", async () => {
      server.next({ content: "本地模型的回答：证据不足。" });
      await openDoc(app, "第一章.md", "第二段");
      await selectText(app, "第二段：所有公司都会被重塑。");
      await pickFromToolbar(app, "证据检查");
      const card = await waitNewestCard(app, (k) => isDone(k) || k.statuses.includes("失败"), "the review to end", 30000);
      assert.equal(card.content, "本地模型的回答：证据不足。", JSON.stringify(card));
      assert.equal(server.requests.length, 1);
      assert.equal(server.requests[0].url, "/v1/chat/completions");
      assert.equal(server.requests[0].body.model, "glm-5.3-flash");
      assert.match(server.requests[0].headers.authorization, /^Bearer\s*$/);
      storage.check();
    });

    await t.test("the settings panel says the key could not be read; saving the model keeps the endpoint", async () => {
      await app.chooseMenuItem("menu-settings");
      await waitFor(() => app.evaluate(() => !!document.querySelector(".settings")), { what: "the settings panel" });
      await app.evaluate(() => [...document.querySelectorAll(".settings-tab")].find((b) => b.textContent === "AI 接口").click());
      const hint = await waitFor(() => app.evaluate(() => document.querySelector(".ai-key-unreadable")?.textContent), { what: "the key note", timeout: 30000 });
      assert.match(hint, /^无法从系统钥匙串读取已保存的 API Key（/);
      assert.match(hint, storage.keyHint);
      console.log(`key note (${c.name}): ${hint}`);
      assert.equal(await app.evaluate(() => document.querySelector(".ai-base-url").value), server.url);
      await fill(app, ".ai-model", "deepseek-flash");
      await app.click(".settings-save");
      await waitFor(() => app.evaluate(() => !document.querySelector(".settings")), { what: "the panel to close", timeout: 30000 });
      assert.deepEqual(JSON.parse(await app.evaluate(() => localStorage.getItem("quillbox.settings"))), { baseUrl: server.url, model: "deepseek-flash" });

      server.next({ content: "第二次回答。" });
      await selectText(app, "第一段：AI 正在改变商业。");
      await pickFromToolbar(app, "反方辩手");
      await waitFor(async () => (await readCards(app)).some((k) => k.content === "第二次回答。"), { what: "the second review", timeout: 30000 });
      assert.equal(server.requests.at(-1).body.model, "deepseek-flash");
    });
  });
}
