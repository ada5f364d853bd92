/// The page's only door to the native shell: the program's commands and the
/// shell's services. Outside the desktop app every call rejects with "no shell".

import { hasShell, NO_SHELL, onEvent, request } from "./bridge";
import { decodeTree, type TreeEntry } from "./tree";
export { hasShell, NO_SHELL } from "./bridge";
export { http } from "./http";
export type { BodyPiece, HttpResponse, HttpRequestInit, ModelEvents } from "./http";
export { updater } from "./updater";
export type { Update, DownloadEvent } from "./updater";

/// Runs one of the program's six commands.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return request<T>("command", command, args);
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

/// File system. Every write is crash-safe on the native side; `createNew`
/// fails when the file already exists; rename never replaces a file.
/// `readTextFiles` reads up to 1,000 files in one request and gives each
/// path's text, empty for a file that cannot be read as text.
/// `within` names the workspace for what the program reads in bulk or writes
/// on its own: a path a link leads out of that folder is then refused
/// (left out of a listing, empty in a bulk read); without it links are
/// followed, as for a document the author opened.
export interface Within {
  within?: string | null;
}
const inside = (options: Within) => (options.within ? { within: options.within } : {});

export const fs = {
  readTextFile: (path: string, options: Within = {}) => request<string>("fs", "readTextFile", { path, ...inside(options) }),
  /// A document's text and the encoding it was read in: UTF-8, or GB18030
  /// or Big5 for a file that is not UTF-8 and reads cleanly in one of them.
  readDocument: (path: string) =>
    request<{ text: string; encoding: string; writable: boolean }>("fs", "readDocument", { path }),
  readTextFiles: (paths: string[], options: Within = {}) =>
    request<Record<string, string>>("fs", "readTextFiles", { paths, ...inside(options) }),
  writeTextFile: (path: string, contents: string, options: { createNew?: boolean } & Within = {}) =>
    request<null>("fs", "writeTextFile", { path, contents, createNew: !!options.createNew, ...inside(options) }),
  writeFile: (path: string, bytes: Uint8Array, options: Within = {}) =>
    request<null>("fs", "writeFile", { path, data: toBase64(bytes), ...inside(options) }),
  mkdir: (path: string, options: { recursive?: boolean } = { recursive: true }) =>
    request<null>("fs", "mkdir", { path, recursive: options.recursive !== false }),
  readDir: (path: string, options: Within = {}) => request<DirEntry[]>("fs", "readDir", { path, ...inside(options) }),
  /// A folder and the folders below it in one request: each item as `readDir`
  /// gives it, a folder that was listed with its own `items`. Folders deeper
  /// than `depth` levels, named in `skipNames` or (with `skipHidden`) starting
  /// with a dot are reported but not listed.
  listTree: (path: string, limits: { depth: number; skipNames?: string[]; skipHidden?: boolean }) =>
    request<string>("fs", "listTree", { path, ...limits }).then((text): TreeEntry[] => decodeTree(text)),
  rename: (from: string, to: string) => request<null>("fs", "rename", { from, to }),
  remove: (path: string, options: { recursive?: boolean } = {}) =>
    request<null>("fs", "remove", { path, recursive: !!options.recursive }),
};

/// Following the disk: the workspace's folders (as deep as `limits` say)
/// and the open document's file. The shell answers with `fs-changed` events,
/// one for a burst of changes, and with one `fs-watch-limited` when the
/// workspace has more folders than it may watch.
export const watch = {
  follow: (path: string | null, file: string | null, limits: { depth: number; skipNames?: string[]; skipHidden?: boolean }) =>
    request<{ watching: boolean }>("watch", "watch", { path: path ?? "", file: file ?? "", ...limits }),
  stop: () => request<null>("watch", "stop", {}),
};

/// One place the workspace search found: its UTF-16 offset in the file's
/// text, its line (from 1), a little of the line on each side and the hit
/// as the file spells it.
export interface SearchHit {
  offset: number;
  line: number;
  before: string;
  match: string;
  after: string;
}

/// A file the workspace search found something in: the listed places (at
/// most 20), how many there are in all, and whether its name matched.
export interface SearchFile {
  path: string;
  nameMatch: boolean;
  total: number;
  hits: SearchHit[];
}

/// The workspace search, run on the shell's side: the files (up to 1,000 a
/// request) are read and matched there, ignoring letter case and character
/// width; the answer lists, in the order given, the files with a match.
export const search = {
  findInFiles: (paths: string[], query: string) => request<SearchFile[]>("search", "findInFiles", { paths, query }),
};

/// One kept version of a document: when it was saved, the hash naming its
/// text, its 字数, and whether it is the last one before an overwrite.
export interface Snapshot {
  time: number;
  hash: string;
  count: number;
  kept: boolean;
}

/// Draft history, kept by the shell in the app's data folder: `record`
/// keeps a saved text (at most one per `minIntervalMs` unless `kept`),
/// `list` gives a document's snapshots newest first, `read` one's text,
/// and `move` takes a history along when its document moves.
export const history = {
  record: (args: { path: string; text: string; count: number; minIntervalMs: number; thinAfterDays: number; kept?: boolean }) =>
    request<null>("history", "record", { ...args, kept: !!args.kept }),
  list: (path: string) => request<Snapshot[]>("history", "list", { path }),
  read: (hash: string) => request<string>("history", "read", { hash }),
  move: (from: string, to: string) => request<null>("history", "move", { from, to }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/// Native open and save dialogs. Each yields a path, or null when cancelled.
export const dialog = {
  open: (options: { title?: string; defaultPath?: string; directory?: boolean; multiple?: boolean; filters?: DialogFilter[] }) =>
    request<string | string[] | null>("dialog", "open", { ...options }),
  save: (options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }) =>
    request<string | null>("dialog", "save", { ...options }),
};

/// Export of a rendered book (one HTML file): printed to PDF by the shell's
/// web engine, or made DOCX or EPUB by pandoc. Each yields the written path;
/// without `replace` it fails with "exists" rather than write over a file.
export const exporter = {
  write: (format: "pdf" | "docx" | "epub", args: { html: string; path: string; title: string; author: string; replace?: boolean }) =>
    request<string>("export", format, { ...args, replace: !!args.replace }),
  /// An image file as a data address; null when it is not an image.
  readImage: (path: string) => request<string | null>("export", "readImage", { path }),
  /// The carried serif face cut down to the characters of `text`, as a
  /// WOFF2 data address; null when the machine has no such face.
  serifFont: (text: string) => request<string | null>("export", "serifFont", { text }),
};

/// Ending and restarting the application.
export const process = {
  exit: (code = 0) => request<null>("process", "exit", { code }),
  relaunch: () => request<null>("process", "restart", {}),
};

/// Events sent by the shell. `listen` resolves with a function that stops listening.
export const events = {
  async listen<T = unknown>(name: string, handler: (payload: T) => void): Promise<() => void> {
    await request("events", "listen", { event: name });
    const off = onEvent(name, handler as (p: unknown) => void);
    return () => {
      off();
      request("events", "unlisten", { event: name }).catch(() => {});
    };
  },
  emit: (name: string, payload: unknown = null) => request<null>("events", "emit", { event: name, payload }),
};

/// The main window.
export const window = {
  startDragging: () => request<null>("window", "startDragging", {}),
  toggleMaximize: () => request<null>("window", "toggleMaximize", {}),
  close: () => request<null>("window", "close", {}),
  isMaximized: () => request<boolean>("window", "isMaximized", {}),
  innerSize: () => request<{ width: number; height: number }>("window", "innerSize", {}),
};

/// Platform credential storage (keychain / Secret Service) for the current user.
export const credentials = {
  get: (service: string, account: string) => request<string | null>("credentials", "get", { service, account }),
  set: (service: string, account: string, secret: string) =>
    request<null>("credentials", "set", { service, account, secret }),
  delete: (service: string, account: string) => request<null>("credentials", "delete", { service, account }),
};

export const LOCAL_FILE_ORIGIN = "quillbox-file://localhost";

/// Turns a local file path into an address the web view can load
/// (images beside documents). Outside the shell the path is returned as is.
export function convertFileSrc(path: string): string {
  if (!hasShell()) return path;
  const encoded = path
    .split("/")
    .map((segment) => encodeURIComponent(segment))
    .join("/");
  return LOCAL_FILE_ORIGIN + (encoded.startsWith("/") ? encoded : "/" + encoded);
}

export function isNoShell(error: unknown): boolean {
  return error === NO_SHELL;
}
