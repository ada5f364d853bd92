// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it, vi } from "vitest";

import type { EditorHandle } from "./build";
import { Editor, type EditorProps } from "./Editor";
import { settle } from "./testing/jsdom";
import "./testing/jsdom-dom";

(globalThis as Record<string, unknown>).IS_REACT_ACT_ENVIRONMENT = true;

function mount(props: EditorProps) {
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  const render = (next: EditorProps) => act(() => root.render(<Editor {...next} />));
  render(props);
  return { host, render, unmount: () => act(() => root.unmount()) };
}

const until = async (check: () => boolean) => {
  for (let i = 0; i < 100 && !check(); i++) await act(() => settle(20));
};

describe("the editor component", () => {
  it("rebuilds on every document switch, and a replaced build never reports ready", async () => {
    const ready = vi.fn<(root: HTMLElement, handle: EditorHandle) => void>();
    const view = mount({ docKey: 0, defaultValue: "第一篇", onReady: ready });
    // Switch twice before the first build can finish.
    view.render({ docKey: 1, defaultValue: "第二篇", onReady: ready });
    view.render({ docKey: 2, defaultValue: "第三篇", docPath: "/w/三.md", onReady: ready });
    await until(() => ready.mock.calls.length > 0);
    await act(() => settle(100));
    expect(ready).toHaveBeenCalledTimes(1);
    const [root, handle] = ready.mock.calls[0];
    expect(root.classList.contains("editor-root")).toBe(true);
    expect(handle.getMarkdown()).toBe("第三篇");
    expect(view.host.querySelectorAll(".milkdown")).toHaveLength(1);
    expect(view.host.querySelectorAll(".block-caret, .wl-suggest")).toHaveLength(2);
    view.unmount();
  });

  it("keeps its editor while the document stays, and reads the newest callbacks", async () => {
    const ready = vi.fn<(root: HTMLElement, handle: EditorHandle) => void>();
    const firstOpen = vi.fn();
    const view = mount({ docKey: 5, defaultValue: "见 [[周记]]", onReady: ready, onOpenWikiLink: firstOpen });
    await until(() => ready.mock.calls.length > 0);
    const laterOpen = vi.fn();
    view.render({ docKey: 5, defaultValue: "别的文字", onReady: ready, onOpenWikiLink: laterOpen });
    await act(() => settle(50));
    expect(ready).toHaveBeenCalledTimes(1);
    expect(ready.mock.calls[0][1].getMarkdown()).toBe("见 [[周记]]");
    view.host.querySelector<HTMLElement>(".wl-link")!.click();
    expect(firstOpen).not.toHaveBeenCalled();
    expect(laterOpen).toHaveBeenCalledWith("周记");
    view.unmount();
    expect(view.host.querySelector(".milkdown")).toBeNull();
  });
});
