// `make install` into a temporary prefix: the program runs from there and
// opens its window with the app's icon, the desktop entry validates, the
// icons have their sizes, and `make uninstall` takes it all away again. And
// the release script (what `make release` runs after building): its package,
// signature and manifest, taken by an older program.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { APP_BINARY, ROOT, launchApp } from "./harness.mjs";
import { makeAuthority, makeKeyPair, startUpdateServer } from "../fixtures/update-server.mjs";

const make = (...args) => execFileSync("make", ["--no-print-directory", ...args], { cwd: ROOT, stdio: "pipe" }).toString();
const Sizes = [16, 24, 32, 48, 64, 128, 256, 512];

test("make install puts a runnable program, its desktop entry and icons under PREFIX; make uninstall removes them", async (t) => {
  const prefix = mkdtempSync(join(tmpdir(), "quillbox-prefix-"));
  t.after(() => rmSync(prefix, { recursive: true, force: true }));
  make("install", `PREFIX=${prefix}`);

  const desktop = join(prefix, "share/applications/com.quillbox.app.desktop");
  execFileSync("desktop-file-validate", [desktop]);
  const entry = readFileSync(desktop, "utf8");
  for (const line of ["Name=Quillbox", "Name[zh_CN]=墨笺Quillbox", `Exec=${prefix}/bin/quillbox %F`,
                      "Icon=com.quillbox.app", "MimeType=text/markdown;text/x-markdown;"])
    assert.ok(entry.split("\n").includes(line), line);
  const icons = Sizes.map((n) => join(prefix, `share/icons/hicolor/${n}x${n}/apps/com.quillbox.app.png`));
  assert.deepEqual(
    icons.map((f) => execFileSync("identify", ["-format", "%wx%h", f]).toString()),
    Sizes.map((n) => `${n}x${n}`),
  );
  assert.equal(readlinkSync(join(prefix, "bin/quillbox")), "../lib/quillbox/quillbox");
  assert.equal(readFileSync(join(prefix, "lib/quillbox/.quillbox-tree"), "utf8").trim(), "0.20.0");
  for (const f of ["32x32.png", "128x128.png", "128x128@2x.png", "icon.icns", "icon.ico"])
    assert.ok(existsSync(join(prefix, "lib/quillbox/icons", f)), f);

  const app = await launchApp({ binary: join(prefix, "bin/quillbox") });
  try {
    await app.page.waitForSelector(".title-bar");
    const windows = execFileSync("xdotool", ["search", "--pid", String(app.process.pid)], { env: app.xenv })
      .toString()
      .split("\n")
      .filter(Boolean);
    const described = windows.map((id) =>
      // xprop prints non-ASCII names as escapes unless the locale is UTF-8.
      execFileSync("xprop", ["-id", id, "_NET_WM_NAME", "_NET_WM_ICON"], { env: { ...app.xenv, LC_ALL: "C.UTF-8" } }).toString(),
    );
    const main = described.find((d) => d.includes("墨笺Quillbox"));
    assert.ok(main, described.join("\n"));
    assert.match(main, /_NET_WM_ICON\(CARDINAL\) =\s+Icon \(\d+ x \d+\)/, "the window carries the app's icon");
    await app.windowShot("installed-window.png");
  } finally {
    await app.close();
  }

  make("uninstall", `PREFIX=${prefix}`);
  for (const gone of [desktop, ...icons, join(prefix, "bin/quillbox"), join(prefix, "lib/quillbox")])
    assert.equal(existsSync(gone), false, gone);
});

test("a release made by the release script verifies with minisign and is installed by the program", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "quillbox-release-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const authority = makeAuthority(dir);
  const key = makeKeyPair(dir, "release");
  const server = await startUpdateServer({ tls: authority });
  t.after(() => server.close());
  const out = join(dir, "release");
  execFileSync("bash", [join(ROOT, "tools/release.sh")], {
    cwd: ROOT,
    stdio: "pipe",
    env: { ...process.env, QUILLBOX_MINISIGN_KEY: key.sec, QUILLBOX_RELEASE_URL: server.url("/updates"),
           QUILLBOX_RELEASE_NOTES: "发布说明", QUILLBOX_RELEASE_DIR: out },
  });
  const manifest = JSON.parse(readFileSync(join(out, "latest.json"), "utf8"));
  const [target] = Object.keys(manifest.platforms);
  const file = `quillbox-0.20.0-${target}.tar.gz`;
  assert.equal(manifest.version, "0.20.0");
  assert.equal(manifest.notes, "发布说明");
  assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.equal(manifest.platforms[target].url, server.url(`/updates/${file}`));
  assert.equal(Buffer.from(manifest.platforms[target].signature, "base64").toString(), readFileSync(join(out, `${file}.minisig`), "utf8"));
  execFileSync("minisign", ["-V", "-p", key.pub, "-m", join(out, file)], { stdio: "pipe" });
  assert.deepEqual(
    execFileSync("tar", ["-tzf", join(out, file)]).toString().split("\n").filter(Boolean).sort(),
    ["quillbox/", "quillbox/.quillbox-tree", "quillbox/icons/", "quillbox/icons/128x128.png", "quillbox/icons/128x128@2x.png",
     "quillbox/icons/32x32.png", "quillbox/icons/icon.icns", "quillbox/icons/icon.ico", "quillbox/quillbox"],
  );

  // An older program installed as a tree named like the release takes it.
  const tree = join(dir, "lib", "quillbox");
  mkdirSync(tree, { recursive: true });
  linkSync(APP_BINARY, join(tree, "quillbox"));
  writeFileSync(join(tree, "quillbox.version"), "0.19.0\n");
  writeFileSync(join(tree, ".quillbox-tree"), "0.19.0\n");
  server.serve("/updates/latest.json", { body: readFileSync(join(out, "latest.json")) });
  server.serve(`/updates/${file}`, { body: readFileSync(join(out, file)) });
  const app = await launchApp({
    binary: join(tree, "quillbox"),
    env: { QUILLBOX_TEST_UPDATE_ENDPOINT: server.url("/updates/latest.json"), QUILLBOX_TEST_UPDATE_PUBKEY: key.pubBase64,
           QUILLBOX_TEST_CA: authority.caFile },
  });
  try {
    const found = await app.request("updater", "check");
    assert.deepEqual({ version: found.version, notes: found.notes, currentVersion: found.currentVersion },
                     { version: "0.20.0", notes: "发布说明", currentVersion: "0.19.0" });
    await app.request("updater", "downloadAndInstall", { rid: found.rid, stream: 9e9 });
    assert.equal(readFileSync(join(tree, ".quillbox-tree"), "utf8"), "0.20.0\n");
    assert.equal(existsSync(join(tree, "quillbox.version")), false, "the released tree replaced the old one whole");
    assert.deepEqual(readdirSync(join(dir, "lib")), ["quillbox"]);
  } finally {
    await app.close();
  }
});
