/// Where the workspace is remembered between starts.

export const WorkspaceKey = "quillbox.workspace";

export type KeyValueStore = Pick<Storage, "getItem" | "setItem">;

/// The stored workspace, or null when none was chosen (an empty value counts as none).
export function readWorkspace(store: KeyValueStore): string | null {
  const value = store.getItem(WorkspaceKey);
  return value ? value : null;
}

export function storeWorkspace(store: KeyValueStore, path: string): void {
  store.setItem(WorkspaceKey, path);
}
