// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";

import { PageShellCore } from "../shell/lifecycle";
import { MemoryFs, memoryServices } from "../shell/testServices";
import { FileTree } from "./FileTree";
import type { WorkspaceEntry } from "./scan";
import { onFolderExportRequest } from "./folder-export";

(globalThis as Record<string, unknown>).IS_REACT_ACT_ENVIRONMENT = true;

const W = "/home/作者/文集";

/// The file tree drawn from a real page shell over a memory file system.
/// `alert` behaves as the web view's does: the window loses the focus while
/// the box is up (the input gets a blur, and keeps being the active element).
async function mountTree(files: Record<string, string>) {
  const fs = new MemoryFs(files);
  fs.dirs.add(W);
  const env = memoryServices(fs, { store: { "quillbox.workspace": W } });
  const core = new PageShellCore(env.services);
  env.services.alert = (message) => {
    env.log.alerts.push(message);
    const focused = document.activeElement;
    const hasFocus = vi.spyOn(document, "hasFocus").mockReturnValue(false);
    focused?.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
    hasFocus.mockRestore();
  };
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  const draw = () => {
    const s = core.snapshot;
    root.render(
      <FileTree
        workspace={s.workspace}
        entries={s.entries}
        currentPath={s.docPath}
        creating={s.creating}
        onOpenFolder={() => {}}
        onRefresh={() => {}}
        onOpenFile={core.openIfOther}
        onCreateSubmit={(name) => void core.createSubmit(name)}
        onCreateCancel={core.createCancel}
        onMoveFile={() => {}}
        onOpenGraph={() => {}}
      />,
    );
  };
  core.subscribe(draw);
  await act(async () => {
    await core.refreshWorkspace(W);
    draw();
  });
  await act(() => core.newDocument());
  // the input takes the focus a moment after it appears
  await act(() => vi.waitFor(() => expect(document.activeElement?.className).toBe("ft-new-input")));
  const input = () => host.querySelector<HTMLInputElement>(".ft-new-input");
  const typeName = (name: string) =>
    act(() => {
      const el = input()!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(el, name);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const press = (key: string) =>
    act(async () => {
      input()!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
      for (let i = 0; i < 20; i++) await Promise.resolve();
    });
  return { host, core, fs, log: env.log, input, typeName, press, unmount: () => act(() => root.unmount()) };
}

let cleanup: (() => void) | null = null;
afterEach(() => {
  cleanup?.();
  cleanup = null;
});

describe("the new-document name input", () => {
  it.each([
    ["a name that is taken", "旧稿", "「旧稿.md」已存在"],
    ["a hidden name", ".草稿", "「.草稿.md」以“.”开头，会成为隐藏文件，不会出现在文件列表里。请换一个名字。"],
  ])("stays open with the typed text after the alert about %s", async (_what, name, alert) => {
    const tree = await mountTree({ [W + "/旧稿.md"]: "旧稿的原文" });
    cleanup = tree.unmount;
    expect(document.activeElement).toBe(tree.input());
    await tree.typeName(name);
    await tree.press("Enter");
    expect(tree.log.alerts).toEqual([alert]);
    expect(tree.input()?.value).toBe(name);
    expect(tree.core.snapshot.creating).toBe(true);
    expect(tree.fs.files.get(W + "/旧稿.md")).toBe("旧稿的原文");
  });

  it.each([
    ["the focus moves to a row of the list", (host: HTMLElement) => act(() => host.querySelector<HTMLElement>(".ft-file")!.focus())],
    ["Escape is pressed", (_host: HTMLElement, press: (key: string) => Promise<void>) => press("Escape")],
  ])("closes when %s", async (_what, leave) => {
    const tree = await mountTree({ [W + "/旧稿.md"]: "旧稿的原文" });
    cleanup = tree.unmount;
    await tree.typeName("半个名字");
    await leave(tree.host, tree.press);
    expect(tree.input()).toBe(null);
    expect(tree.core.snapshot.creating).toBe(false);
  });
});

describe("a folder's context menu", () => {
  async function mountFolders() {
    const host = document.createElement("div");
    document.body.appendChild(host);
    const root = createRoot(host);
    const entries = [
      { path: W + "/长夜", relPath: "长夜", name: "长夜", isDir: true, depth: 0 },
      { path: W + "/长夜/卷一", relPath: "长夜/卷一", name: "卷一", isDir: true, depth: 1 },
      { path: W + "/长夜/卷一/序.md", relPath: "长夜/卷一/序.md", name: "序.md", isDir: false, depth: 2 },
    ] as WorkspaceEntry[];
    await act(() =>
      root.render(
        <FileTree
          workspace={W}
          entries={entries}
          currentPath={null}
          creating={false}
          onOpenFolder={() => {}}
          onRefresh={() => {}}
          onOpenFile={() => {}}
          onCreateSubmit={() => {}}
          onCreateCancel={() => {}}
          onMoveFile={() => {}}
          onOpenGraph={() => {}}
        />,
      ),
    );
    const asked: string[] = [];
    const off = onFolderExportRequest((rel) => asked.push(rel));
    cleanup = () => {
      off();
      act(() => root.unmount());
      host.remove();
    };
    const openMenu = (path: string) =>
      act(() => {
        host.querySelector(`.ft-dir[data-path="${path}"]`)!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 90 }));
      });
    const menu = () => host.querySelector<HTMLElement>(".ft-menu");
    return { host, asked, openMenu, menu };
  }

  it("offers 导出… for the folder, where it was opened, and asks for that folder's export", async () => {
    const tree = await mountFolders();
    await tree.openMenu(W + "/长夜/卷一");
    expect(tree.menu()!.style.left).toBe("40px");
    const item = tree.menu()!.querySelector<HTMLButtonElement>("[role=menuitem]")!;
    expect(item.textContent).toBe("导出…");
    expect(document.activeElement).toBe(item);
    await act(() => item.click());
    expect(tree.asked).toEqual(["长夜/卷一"]);
    expect(tree.menu()).toBe(null);
  });

  it.each([
    ["Escape", () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))],
    ["a click elsewhere", () => document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))],
  ])("closes on %s without asking", async (_what, leave) => {
    const tree = await mountFolders();
    await tree.openMenu(W + "/长夜");
    expect(tree.menu()).not.toBe(null);
    await act(leave);
    expect(tree.menu()).toBe(null);
    expect(tree.asked).toEqual([]);
  });
});
