/// Opening a material's source from the panel. Only two kinds ever open:
/// a web address (http or https), which the shell hands to the system
/// browser, and a local path that exists. Everything else (script, data,
/// file and the app's own addresses among them) is refused.

import { fs as platformFs, type DirEntry } from "../platform";
import { isLocalPath } from "./sources";

export type SourceTarget = { kind: "web"; url: string } | { kind: "local"; path: string } | { kind: "refused" };

/// What a source opens as, before any look at the disk.
export function sourceTarget(source: string): SourceTarget {
  const text = source.trim();
  if (isLocalPath(text)) return { kind: "local", path: text };
  if (!/^https?:\/\//i.test(text)) return { kind: "refused" };
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? { kind: "web", url: url.href } : { kind: "refused" };
  } catch {
    return { kind: "refused" };
  }
}

/// A local path's address for the system's own opener.
export function localAddress(path: string): string {
  return "file://" + path.split("/").map(encodeURIComponent).join("/");
}

export interface OpenSourceDeps {
  /// Opens an address in a new window (the shell hands it on to the system).
  open(address: string): void;
  readDir(path: string): Promise<DirEntry[]>;
}

const defaultDeps: OpenSourceDeps = {
  open: (address) => void window.open(address, "_blank", "noopener"),
  readDir: (path) => platformFs.readDir(path),
};

/// True when the path names a file or folder on disk (looked up in its parent folder).
async function exists(path: string, readDir: OpenSourceDeps["readDir"]): Promise<boolean> {
  const trimmed = path.replace(/\/+$/, "");
  if (trimmed === "") return true;
  const slash = trimmed.lastIndexOf("/");
  const name = trimmed.slice(slash + 1);
  if (name === "." || name === ".." || trimmed.split("/").includes("..")) return false;
  try {
    return (await readDir(trimmed.slice(0, slash) || "/")).some((e) => e.name === name);
  } catch {
    return false;
  }
}

/// Opens the source when it may be opened; yields whether it was.
export async function openMaterialSource(source: string, deps: OpenSourceDeps = defaultDeps): Promise<boolean> {
  const target = sourceTarget(source);
  if (target.kind === "web") {
    deps.open(target.url);
    return true;
  }
  if (target.kind === "local" && (await exists(target.path, deps.readDir))) {
    deps.open(localAddress(target.path));
    return true;
  }
  return false;
}
