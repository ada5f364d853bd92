/// The page's one connection to the native shell. The shell injects a
/// promise of its bridge object as `window.__quillboxBridge` before any page
/// script runs; without it the page is outside the desktop app ("no shell").

export const NO_SHELL = "no shell";

/// The bridge object as the shell exposes it over the web channel.
interface BridgeObject {
  post(request: string): void;
  reply: { connect(cb: (message: string) => void): void };
  event: { connect(cb: (name: string, payload: string) => void): void };
  stream: { connect(cb: (id: number, kind: string, data: unknown) => void): void };
}

declare global {
  interface Window {
    __quillboxBridge?: Promise<BridgeObject>;
  }
}

type Pending = { resolve: (v: unknown) => void; reject: (e: string) => void };
type EventHandler = (payload: unknown) => void;
export type StreamMessage = { id: number; kind: string; data?: unknown };

/// The stream id of a batch: messages of several streaming requests the
/// shell sent at once (each `[id, kind, data]`), handed on one by one.
const BATCH_STREAM = 0;

function deliverBatched(message: unknown): void {
  if (!Array.isArray(message) || typeof message[0] !== "number" || typeof message[1] !== "string") return;
  const [id, kind, data] = message as [number, string, unknown];
  streamHandlers.get(id)?.({ id, kind, data });
}

let nextId = 1;
const pending = new Map<number, Pending>();
const eventHandlers = new Map<string, Set<EventHandler>>();
const streamHandlers = new Map<number, (m: StreamMessage) => void>();
let connected: Promise<BridgeObject> | null = null;

/// True when the page runs inside the desktop shell.
export function hasShell(): boolean {
  return typeof window !== "undefined" && !!window.__quillboxBridge;
}

function connect(): Promise<BridgeObject> {
  if (connected) return connected;
  if (!hasShell()) return Promise.reject(NO_SHELL);
  connected = window.__quillboxBridge!.then((bridge) => {
    bridge.reply.connect((message) => {
      let parsed: { id: number; ok: boolean; value?: unknown; error?: string };
      try {
        parsed = JSON.parse(message);
      } catch {
        return;
      }
      const p = pending.get(parsed.id);
      if (!p) return;
      pending.delete(parsed.id);
      if (parsed.ok) p.resolve(parsed.value ?? null);
      else p.reject(String(parsed.error ?? ""));
    });
    bridge.event.connect((name, payload) => {
      const handlers = eventHandlers.get(name);
      if (!handlers || handlers.size === 0) return;
      let value: unknown = null;
      try {
        value = JSON.parse(payload);
      } catch {
        value = null;
      }
      for (const h of [...handlers]) {
        try {
          h(value);
        } catch (e) {
          console.error(e);
        }
      }
    });
    bridge.stream.connect((id, kind, data) => {
      if (id === BATCH_STREAM && kind === "batch") {
        if (Array.isArray(data)) for (const message of data) deliverBatched(message);
        return;
      }
      streamHandlers.get(id)?.({ id, kind, data });
    });
    return bridge;
  });
  return connected;
}

/// Sends one request to the shell: a service ("command" for the program's
/// own commands), an operation and its JSON arguments. Resolves with the
/// shell's value, rejects with its message string.
export async function request<T = unknown>(service: string, op: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = await connect();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    try {
      bridge.post(JSON.stringify({ id, service, op, args }));
    } catch (e) {
      pending.delete(id);
      reject(String(e));
    }
  });
}

/// Registers a handler for a native event; the returned function removes it.
export function onEvent(name: string, handler: EventHandler): () => void {
  let set = eventHandlers.get(name);
  if (!set) eventHandlers.set(name, (set = new Set()));
  set.add(handler);
  return () => {
    set!.delete(handler);
  };
}

/// Registers the receiver of a streaming request's messages (HTTP bodies).
export function onStream(id: number, handler: (m: StreamMessage) => void): () => void {
  streamHandlers.set(id, handler);
  return () => {
    streamHandlers.delete(id);
  };
}

/// A fresh id for a streaming request, shared with request ids' counter space.
export function newStreamId(): number {
  return nextId++;
}
