/// Markdown trees made in the reading worker (`read-worker.ts`), for a long
/// document's slices: the page's thread then only finishes each tree into
/// the editor's document. Where there is no worker, or it fails, null says
/// so and the text is read on the page's thread as before.

type Tree = { type: string };
type Waiting = (tree: Tree | null) => void;

let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, Waiting>();

function readingWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker = typeof Worker === "function" ? new Worker(new URL("./read-worker.ts", import.meta.url), { type: "module" }) : null;
  } catch {
    worker = null;
  }
  if (worker) {
    worker.onmessage = (event: MessageEvent<{ id: number; tree?: Tree; error?: string }>) => {
      const done = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      done?.(event.data.tree ?? null);
    };
    // A worker that cannot start or breaks answers everything waiting with
    // null, and is not asked again.
    worker.onerror = () => {
      worker?.terminate();
      worker = null;
      for (const done of waiting.values()) done(null);
      waiting.clear();
    };
  }
  return worker;
}

/// The tree of `text`, made in the worker; null when it could not be.
export function treeOf(text: string): Promise<Tree | null> {
  const reading = readingWorker();
  if (!reading) return Promise.resolve(null);
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    reading.postMessage({ id, text });
  });
}
