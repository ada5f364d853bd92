// `make install` into a temporary prefix: the program runs from there and
// opens its window with the app's icon, the desktop entry validates, the
// icons have their sizes, and `make uninstall` takes it all away again.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ROOT, launchApp } from "./harness.mjs";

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
      execFileSync("xprop", ["-id", id, "_NET_WM_NAME", "_NET_WM_ICON"], { env: app.xenv }).toString(),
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
