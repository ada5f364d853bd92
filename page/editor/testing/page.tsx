/// A page holding only the editor, for browser tests and the benchmark.
/// `window.editorTest` opens documents and reports what the editor did.
/// With "?shell" in the address a stand-in shell records file writes.

import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";

import "../../styles";
import type { EditorHandle } from "../build";
import { Editor, type EditorProps } from "../Editor";

interface Recorded {
  changes: string[];
  opened: string[];
  writes: Array<{ op: string; path: string; size?: number }>;
  handle: EditorHandle | null;
  readyAt: number;
}

const recorded: Recorded = { changes: [], opened: [], writes: [], handle: null, readyAt: 0 };

if (new URLSearchParams(location.search).has("shell")) {
  let reply: (message: string) => void = () => {};
  window.__quillboxBridge = Promise.resolve({
    post(message: string) {
      const { id, service, op, args } = JSON.parse(message);
      if (service === "fs") recorded.writes.push({ op, path: args.path, size: args.data ? atob(args.data).length : undefined });
      setTimeout(() => reply(JSON.stringify({ id, ok: true, value: null })), Number(new URLSearchParams(location.search).get("delay") ?? 0));
    },
    reply: { connect: (cb: (message: string) => void) => (reply = cb) },
    event: { connect: () => {} },
    stream: { connect: () => {} },
  });
}

const root = createRoot(document.getElementById("root")!);
let docKey = 0;
let targets: string[] = [];

interface OpenOptions {
  text: string;
  docPath?: string | null;
  targets?: string[];
}

/// Opens a document in a fresh editor and resolves once it is ready.
function open(options: OpenOptions): Promise<number> {
  targets = options.targets ?? [];
  recorded.changes = [];
  recorded.opened = [];
  recorded.handle = null;
  const started = performance.now();
  return new Promise((resolve) => {
    const props: EditorProps = {
      docKey: ++docKey,
      docPath: options.docPath ?? null,
      defaultValue: options.text,
      wikiLinkTargets: () => targets,
      wikiLinkExists: (name) => targets.includes(name),
      onOpenWikiLink: (name) => recorded.opened.push(name),
      onChange: (markdown) => recorded.changes.push(markdown),
      onReady: (_root, handle) => {
        recorded.handle = handle;
        recorded.readyAt = performance.now();
        resolve(recorded.readyAt - started);
      },
    };
    flushSync(() =>
      root.render(
        <div className="editor-pane" style={{ height: "100vh" }}>
          <Editor {...props} />
        </div>,
      ),
    );
  });
}

declare global {
  interface Window {
    editorTest: {
      open: typeof open;
      recorded: Recorded;
      setTheme(theme: string): void;
    };
  }
}

window.editorTest = {
  open,
  recorded,
  setTheme: (theme) => document.documentElement.setAttribute("data-theme", theme),
};
