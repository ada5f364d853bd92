import { describe, expect, it } from "vitest";
import { PageShellCore } from "../shell/lifecycle";
import { MemoryFs, memoryServices } from "../shell/testServices";
import type { DownloadEvent, Update } from "../platform/updater";
import { DownloadProgress, updateFlow, type UpdaterPort } from "./flow";
import { updateFailureMessage } from "./messages";

const Page = "https://example.test/download";

describe("updateFailureMessage", () => {
  const network = "检查更新失败：无法连接更新服务器（可能是本机离线或网络不可达）。";
  const signature = "更新校验失败：更新包签名验证未通过，已中止安装。";
  const permission = "更新失败：没有写入应用目录的权限。请到下载页手动安装最新版：" + Page;
  it.each([
    ["TypeError: Load failed", network],
    ["Failed to fetch", network],
    ["NetworkError when attempting to fetch resource.", network],
    ["error sending request for url (https://h/latest.json): Connection refused", network],
    ["DNS lookup failed", network],
    ["the download broke off after 10 bytes (connection lost: Remote host closed)", network],
    ["minisign: the package signature does not verify", signature],
    ["Signature mismatch", signature],
    ["验签失败", signature],
    // the network words win over the signature words
    ["error sending request while fetching the signature", network],
    ["permission denied: cannot write to /opt (Permission denied)", permission],
    ["Read-only file system", permission],
    ["Operation not permitted", permission],
    ["无法写入应用目录", permission],
    // a signature word wins over a permission word
    ["minisign: key denied", signature],
    ["没有可用的更新", "更新失败：没有可用的更新。也可到下载页手动安装：" + Page],
    ["Disk FULL", "更新失败：Disk FULL。也可到下载页手动安装：" + Page],
    // installed by the package manager: its own way to update, not the download page
    [
      "新版本 0.21.0 已发布。本程序由系统的软件包管理器安装（软件包 quillbox），不会自行覆盖它的文件；请通过软件包管理器更新，例如：sudo apt update && sudo apt upgrade",
      "新版本 0.21.0 已发布。本程序由系统的软件包管理器安装（软件包 quillbox），不会自行覆盖它的文件；请通过软件包管理器更新，例如：sudo apt update && sudo apt upgrade",
    ],
  ])("%s", (message, shown) => {
    expect(updateFailureMessage(message, Page)).toBe(shown);
  });
});

const started = (contentLength: number | null): DownloadEvent => ({ event: "Started", data: { contentLength } });
const chunk = (chunkLength: number): DownloadEvent => ({ event: "Progress", data: { chunkLength } });
const finished: DownloadEvent = { event: "Finished" };

describe("DownloadProgress", () => {
  it.each([
    ["known length", [started(200), chunk(50), chunk(49), chunk(100), finished], [0, 25, 50, 99, 100]],
    ["rounding to whole percent", [started(3), chunk(1), chunk(1), finished], [0, 33, 67, 100]],
    ["all bytes in but not finished", [started(10), chunk(10)], [0, 99]],
    ["more bytes than announced", [started(10), chunk(30)], [0, 99]],
    ["unknown length", [started(null), chunk(500), chunk(500), finished], [0, 0, 0, 100]],
    ["zero length", [started(0), chunk(5), finished], [0, 0, 100]],
  ])("%s", (_what, events, shown) => {
    const p = new DownloadProgress();
    expect(events.map((e) => p.apply(e))).toEqual(shown);
  });
});

/// An update service in memory: the answers of successive checks, the
/// events a download sends and how it ends.
function fakePort(checks: (Update | null | Error)[], available = true) {
  const badges: boolean[] = [];
  const port: UpdaterPort = {
    available: () => available,
    check: async () => {
      const next = checks.length > 1 ? checks.shift()! : checks[0];
      if (next instanceof Error) throw next;
      return next;
    },
    setBadge: async (a) => void badges.push(a),
  };
  return { port, badges };
}

function update(version: string, events: DownloadEvent[], failure?: string): Update & { closed: boolean } {
  return {
    version,
    currentVersion: "0.20.0",
    notes: "",
    date: "",
    closed: false,
    async downloadAndInstall(onEvent) {
      for (const e of events) onEvent(e);
      if (failure) throw failure;
    },
    async close() {
      this.closed = true;
    },
  };
}

function shellWith(port: UpdaterPort) {
  const { services, log, answers } = memoryServices(new MemoryFs());
  const core = new PageShellCore(services);
  return { core, flow: updateFlow(port, Page)(core), log, answers, services };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("the update flow", () => {
  it("checks silently at start, marks the menu once at start and on every change", async () => {
    const { port, badges } = fakePort([update("0.21.0", [])]);
    const { core, flow } = shellWith(port);
    flow.start();
    await flush();
    expect(flow.state.get().info).toEqual({ version: "0.21.0", notes: "" });
    expect(badges).toEqual([false, true]);
  });

  it.each([
    ["no update", [null]],
    ["a failing check", [new Error("error sending request")]],
  ])("shows nothing at start for %s", async (_what, checks) => {
    const { port, badges } = fakePort(checks as (Update | null | Error)[]);
    const { core, flow } = shellWith(port);
    flow.start();
    await flush();
    expect(flow.state.get().info).toBeNull();
    expect(flow.state.get().error).toBeNull();
    expect(badges).toEqual([false]);
  });

  it("outside the shell: no silent check, no mark, the manual check is unsupported", async () => {
    const { port, badges } = fakePort([update("0.21.0", [])], false);
    const { core, flow } = shellWith(port);
    flow.start();
    await flush();
    expect(flow.state.get().info).toBeNull();
    expect(badges).toEqual([]);
    expect(await flow.check()).toBe("unsupported");
  });

  it.each([
    ["found", update("0.21.0", []), "found"],
    ["latest", null, "latest"],
    ["error", new Error("boom"), "error"],
  ])("manual check: %s", async (_what, answer, result) => {
    const { port } = fakePort([answer]);
    const { core, flow } = shellWith(port);
    flow.state.set({ ...flow.state.get(), error: "old" });
    expect(await flow.check()).toBe(result);
    expect(flow.state.get().info !== null).toBe(result === "found");
    expect(flow.state.get().error).toBe(result === "found" ? null : "old");
  });

  it("downloads with progress, never 100 before Finished, then ready", async () => {
    const seen: number[] = [];
    const u = update("0.21.0", [started(100), chunk(40), chunk(60), finished]);
    const { port } = fakePort([u]);
    const { core, flow } = shellWith(port);
    flow.state.subscribe(() => seen.push(flow.state.get().progress));
    await flow.check();
    await flow.startUpdate();
    expect(flow.state.get().status).toBe("ready");
    expect(flow.state.get().progress).toBe(100);
    expect(u.closed).toBe(true);
    expect(seen.slice(seen.indexOf(40))).toEqual([40, 99, 100, 100]);
  });

  it.each([
    ["the service fails", [update("0.21.0", [started(10), chunk(5)], "minisign: the package signature does not verify")],
      "更新校验失败：更新包签名验证未通过，已中止安装。"],
    ["no update any more", [update("0.21.0", []), null], "更新失败：没有可用的更新。也可到下载页手动安装：" + Page],
  ])("a failed update returns to idle with the mapped message: %s", async (_what, checks, shown) => {
    const { port } = fakePort(checks as (Update | null)[]);
    const { core, flow } = shellWith(port);
    await flow.check();
    await flow.startUpdate();
    expect(flow.state.get().status).toBe("idle");
    expect(flow.state.get().error).toBe(shown);
    expect(flow.state.get().info).toEqual({ version: "0.21.0", notes: "" });
  });

  it.each([
    [false, []],
    [true, ["relaunch"]],
  ])("relaunch asks about an untitled document with changes first (OK: %s)", async (ok, commands) => {
    const { port } = fakePort([null]);
    const { core, flow, log, answers } = shellWith(port);
    core.editorChanged("未保存的草稿");
    answers.push(ok);
    await flow.relaunch();
    expect(log.confirms).toEqual(["当前文档有未保存的更改，确定要放弃吗？"]);
    expect(log.commands.filter((c) => c === "relaunch")).toEqual(commands);
  });

  it("a failed restart shows why and keeps the restart button", async () => {
    const { port } = fakePort([update("0.21.0", [started(10), chunk(10), finished])]);
    const { flow, services } = shellWith(port);
    services.relaunch = async () => {
      throw "无法重新启动程序：/opt/quillbox/lib/quillbox/quillbox";
    };
    await flow.check();
    await flow.startUpdate();
    expect(flow.state.get().status).toBe("ready");
    await flow.relaunch();
    await flush();
    expect(flow.state.get().status).toBe("ready");
    expect(flow.state.get().error).toBe(
      "重启应用失败：无法重新启动程序：/opt/quillbox/lib/quillbox/quillbox。新版本已经安装，请手动关闭并重新打开墨笺Quillbox。",
    );
  });
});
