/// Workspace entries for the links feature's module tests.

import type { WorkspaceEntry } from "../workspace/scan";

/// A file entry of a workspace at "/ws".
export function file(path: string): WorkspaceEntry {
  const relPath = path.slice("/ws/".length);
  return { name: path.slice(path.lastIndexOf("/") + 1), path, relPath, depth: relPath.split("/").length - 1, isDir: false };
}

export function folder(path: string): WorkspaceEntry {
  return { ...file(path), isDir: true };
}
