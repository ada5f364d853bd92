/// A folder's export asked for in the tree's context menu: the tree says so
/// here, and the export feature, listening, opens its dialog on that folder.

type Listener = (folderRelPath: string) => void;

const listeners = new Set<Listener>();

/// `folderRelPath` is the folder's path in the workspace, "" for the workspace itself.
export function requestFolderExport(folderRelPath: string): void {
  for (const listener of listeners) listener(folderRelPath);
}

export function onFolderExportRequest(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
