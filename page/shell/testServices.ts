/// In-memory stand-ins for the shell's services, for module tests of the
/// page shell's lifecycle.

import type { ListedItem } from "../workspace/scan";
import type { ShellServices } from "./lifecycle";

export class MemoryFs {
  readonly files = new Map<string, string>();
  readonly dirs = new Set<string>();
  /// Paths whose next read or write fails with the given message.
  readonly failRead = new Map<string, string>();
  readonly failWrite = new Map<string, string>();
  /// When set, writes wait for this promise before landing.
  gate: Promise<void> | null = null;
  readonly writes: string[] = [];

  constructor(tree: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(tree)) this.put(path, text);
  }

  put(path: string, text: string): void {
    this.files.set(path, text);
    this.addParents(path);
  }

  private addParents(path: string): void {
    for (let p = path.slice(0, path.lastIndexOf("/")); p; p = p.slice(0, p.lastIndexOf("/"))) this.dirs.add(p);
  }

  readTextFile = async (path: string): Promise<string> => {
    const failure = this.failRead.get(path);
    if (failure) throw failure;
    const text = this.files.get(path);
    if (text === undefined) throw `无法读取 ${path}：没有那个文件`;
    return text;
  };

  writeTextFile = async (path: string, contents: string, options: { createNew?: boolean } = {}): Promise<null> => {
    if (this.gate) await this.gate;
    const failure = this.failWrite.get(path);
    if (failure) throw failure;
    if (options.createNew && (this.files.has(path) || this.dirs.has(path))) throw `无法创建 ${path}：文件已存在`;
    if (!this.dirs.has(path.slice(0, path.lastIndexOf("/")))) throw `无法写入 ${path}：没有那个目录`;
    this.files.set(path, contents);
    this.writes.push(path);
    return null;
  };

  mkdir = async (path: string): Promise<null> => {
    if (this.files.has(path)) throw `无法创建目录 ${path}：文件已存在`;
    this.dirs.add(path);
    this.addParents(path);
    return null;
  };

  readDir = async (path: string): Promise<ListedItem[]> => {
    if (!this.dirs.has(path)) throw `无法列出 ${path}`;
    const out: ListedItem[] = [];
    const prefix = path + "/";
    for (const f of this.files.keys()) {
      if (f.startsWith(prefix) && !f.slice(prefix.length).includes("/"))
        out.push({ name: f.slice(prefix.length), isFile: true, isDirectory: false });
    }
    for (const d of this.dirs) {
      if (d.startsWith(prefix) && !d.slice(prefix.length).includes("/"))
        out.push({ name: d.slice(prefix.length), isFile: false, isDirectory: true });
    }
    return out;
  };

  rename = async (from: string, to: string): Promise<null> => {
    if (this.files.has(to)) throw `无法重命名：${to} 已存在`;
    const text = this.files.get(from);
    if (text === undefined) throw `无法重命名：${from} 不存在`;
    this.files.delete(from);
    this.files.set(to, text);
    return null;
  };
}

export interface ServiceLog {
  alerts: string[];
  confirms: string[];
  commands: string[];
  dialogs: { kind: "open" | "save"; options: Record<string, unknown> }[];
}

/// Services over a memory file system; confirm answers come from `answers`
/// (true when it runs out) and dialogs from `dialogAnswers` (null when it runs out).
export function memoryServices(fs: MemoryFs, init: { store?: Record<string, string>; now?: Date } = {}) {
  const log: ServiceLog = { alerts: [], confirms: [], commands: [], dialogs: [] };
  const answers: boolean[] = [];
  const dialogAnswers: (string | null)[] = [];
  const store = new Map(Object.entries(init.store ?? {}));
  const services: ShellServices = {
    fs,
    dialog: {
      open: async (options) => {
        log.dialogs.push({ kind: "open", options });
        return dialogAnswers.length ? dialogAnswers.shift()! : null;
      },
      save: async (options) => {
        log.dialogs.push({ kind: "save", options });
        return dialogAnswers.length ? dialogAnswers.shift()! : null;
      },
    },
    invoke: async (command) => {
      log.commands.push(command);
      return null;
    },
    relaunch: async () => {
      log.commands.push("relaunch");
      return null;
    },
    alert: (m) => void log.alerts.push(m),
    confirm: (m) => {
      log.confirms.push(m);
      return answers.length ? answers.shift()! : true;
    },
    store: {
      getItem: (k) => (store.has(k) ? store.get(k)! : null),
      setItem: (k, v) => void store.set(k, v),
    },
    now: () => init.now ?? new Date(2024, 4, 7, 9, 30),
  };
  return { services, log, answers, dialogAnswers, store };
}
