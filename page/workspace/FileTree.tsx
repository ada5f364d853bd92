/// The "文件" tab: the workspace's documents and folders, the new-document
/// name input, drag and drop for moving files between folders, and a
/// folder's context menu (导出… the folder as a book).

import { memo, useCallback, useEffect, useRef, useState, type DragEvent, type FocusEvent, type KeyboardEvent } from "react";
import type { WorkspaceEntry } from "./scan";
import { requestFolderExport } from "./folder-export";
import * as T from "./texts";
import "./tree-menu.css";

export interface FileTreeProps {
  workspace: string | null;
  entries: readonly WorkspaceEntry[];
  currentPath: string | null;
  creating: boolean;
  onOpenFolder: () => void;
  onRefresh: () => void;
  onOpenFile: (path: string) => void;
  onCreateSubmit: (name: string) => void;
  onCreateCancel: () => void;
  onMoveFile: (path: string, targetFolder: string) => void;
  /// A file's new name, typed in its row (double click or F2).
  onRenameFile?: (path: string, name: string) => void;
  onOpenGraph: () => void;
}

const NameInputFocusDelayMs = 30;

function lastSegment(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed.slice(trimmed.lastIndexOf("/") + 1) || trimmed;
}

/// Enter that only ends an input-method composition is not a command.
function isComposing(e: KeyboardEvent): boolean {
  return e.nativeEvent.isComposing || e.keyCode === 229;
}

interface FolderMenuAt {
  relPath: string;
  x: number;
  y: number;
}

/// A folder's context menu, where it was opened; it closes on a pick, a
/// click elsewhere, Escape or a scroll.
function FolderMenu({ at, onClose }: { at: FolderMenuAt; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>("button")?.focus();
    const away = (e: Event) => {
      if (!(e.target instanceof Node && ref.current?.contains(e.target))) onClose();
    };
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    document.addEventListener("mousedown", away, true);
    document.addEventListener("scroll", away, true);
    document.addEventListener("keydown", key, true);
    window.addEventListener("blur", onClose);
    return () => {
      document.removeEventListener("mousedown", away, true);
      document.removeEventListener("scroll", away, true);
      document.removeEventListener("keydown", key, true);
      window.removeEventListener("blur", onClose);
    };
  }, [onClose]);
  return (
    <div ref={ref} className="ft-menu" role="menu" style={{ left: at.x, top: at.y }}>
      <button
        type="button"
        role="menuitem"
        className="ft-menu-item ft-menu-export"
        onClick={() => {
          onClose();
          requestFolderExport(at.relPath);
        }}
      >
        {T.ExportFolderLabel}
      </button>
    </div>
  );
}

/// Redrawn only when its properties change (a rescan, another open
/// document), not on every keystroke in the editor.
export const FileTree = memo(function FileTree(props: FileTreeProps) {
  const { workspace, entries, currentPath, creating } = props;
  const [name, setName] = useState("");
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [folderMenu, setFolderMenu] = useState<FolderMenuAt | null>(null);
  const closeFolderMenu = useCallback(() => setFolderMenu(null), []);

  useEffect(() => {
    if (!creating) return;
    setName("");
    const t = setTimeout(() => inputRef.current?.focus(), NameInputFocusDelayMs);
    return () => clearTimeout(t);
  }, [creating]);

  const onNameKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (isComposing(e)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      props.onCreateSubmit(e.currentTarget.value);
    } else if (e.key === "Escape") {
      e.preventDefault();
      props.onCreateCancel();
    }
  };

  /// The input closes when the focus moves elsewhere in the page. When the
  /// window itself loses the focus (an alert about the name, another
  /// program) the input keeps the focus it will get back, and its text.
  const onNameBlur = (e: FocusEvent<HTMLInputElement>) => {
    const movedInPage = e.relatedTarget instanceof Element;
    if (!movedInPage && (!document.hasFocus() || document.activeElement === e.currentTarget)) return;
    props.onCreateCancel();
  };

  const onRenameKey = (e: KeyboardEvent<HTMLInputElement>, path: string) => {
    if (isComposing(e)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      const typed = e.currentTarget.value;
      setRenaming(null);
      if (typed.trim() && typed.trim() !== lastSegment(path)) props.onRenameFile?.(path, typed);
    } else if (e.key === "Escape") {
      e.preventDefault();
      setRenaming(null);
    }
  };

  const onFileKey = (e: KeyboardEvent<HTMLDivElement>, path: string) => {
    if (e.key === "F2" && props.onRenameFile) {
      e.preventDefault();
      setRenaming(path);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      props.onOpenFile(path);
    }
  };

  const dragStart = (e: DragEvent, path: string) => {
    e.dataTransfer.setData(T.FileDragType, path);
    e.dataTransfer.setData("text/plain", path);
    e.dataTransfer.effectAllowed = "move";
  };

  /// Handlers that make an element a drop target for `target`. Folder rows
  /// keep their drag-over and drop from the list around them.
  const dropHandlers = (target: string, isRow: boolean) => ({
    onDragEnter: (e: DragEvent) => e.preventDefault(),
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = "move";
      if (isRow) e.stopPropagation();
      setDropTarget(target);
    },
    onDragLeave: () => setDropTarget((cur) => (cur === target ? null : cur)),
    onDrop: (e: DragEvent) => {
      const path = e.dataTransfer.getData(T.FileDragType) || e.dataTransfer.getData("text/plain");
      setDropTarget(null);
      if (!path) return;
      e.preventDefault();
      e.stopPropagation();
      props.onMoveFile(path, target);
    },
  });

  return (
    <div className="ft-pane">
      <div className="ft-head">
        <span className="ft-title" title={workspace ?? undefined}>
          {workspace ? lastSegment(workspace) : T.NoWorkspaceTitle}
        </span>
        <span className="ft-actions">
          <button type="button" className="ft-btn" title={T.OpenTip} onClick={props.onOpenFolder}>
            {T.OpenLabel}
          </button>
          {workspace && (
            <>
              <button type="button" className="ft-btn" title={T.RefreshTip} onClick={props.onRefresh}>
                {T.RefreshLabel}
              </button>
              <button type="button" className="ft-btn" title={T.GraphTip} onClick={props.onOpenGraph}>
                {T.GraphLabel}
              </button>
            </>
          )}
        </span>
      </div>
      {!workspace ? (
        <div className="ft-empty">
          <p>{T.EmptyLine}</p>
          <button type="button" className="ft-empty-btn" onClick={props.onOpenFolder}>
            {T.EmptyButton}
          </button>
          <p className="ft-empty-hint">{T.EmptyHint}</p>
        </div>
      ) : (
        <div className="ft-list" {...dropHandlers(workspace, false)}>
          {creating && (
            <input
              ref={inputRef}
              className="ft-new-input"
              placeholder={T.NewInputPlaceholder}
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={onNameKey}
              onBlur={onNameBlur}
            />
          )}
          {entries.length === 0 && !creating && <div className="ft-hint">{T.NoDocumentsHint}</div>}
          {entries.map((entry) =>
            entry.isDir ? (
              <div
                key={entry.path}
                className={"ft-dir" + (dropTarget === entry.path ? " drop-target" : "")}
                style={{ paddingLeft: 12 + 14 * entry.depth }}
                title={entry.relPath + T.DropHint}
                data-path={entry.path}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setFolderMenu({ relPath: entry.relPath, x: e.clientX, y: e.clientY });
                }}
                {...dropHandlers(entry.path, true)}
              >
                {entry.name}
              </div>
            ) : renaming === entry.path ? (
              <input
                key={entry.path}
                className="ft-rename-input"
                style={{ marginLeft: 12 + 14 * entry.depth }}
                defaultValue={entry.name}
                autoFocus
                onFocus={(e) => {
                  const dot = e.currentTarget.value.lastIndexOf(".");
                  e.currentTarget.setSelectionRange(0, dot > 0 ? dot : e.currentTarget.value.length);
                }}
                onKeyDown={(e) => onRenameKey(e, entry.path)}
                onBlur={() => setRenaming(null)}
              />
            ) : (
              <div
                key={entry.path}
                className={"ft-file" + (entry.path === currentPath ? " active" : "")}
                style={{ paddingLeft: 12 + 14 * entry.depth }}
                title={entry.relPath}
                data-path={entry.path}
                role="button"
                tabIndex={0}
                draggable
                onClick={() => props.onOpenFile(entry.path)}
                onDoubleClick={() => props.onRenameFile && setRenaming(entry.path)}
                onKeyDown={(e) => onFileKey(e, entry.path)}
                onDragStart={(e) => dragStart(e, entry.path)}
              >
                {entry.name}
              </div>
            ),
          )}
        </div>
      )}
      {folderMenu && <FolderMenu at={folderMenu} onClose={closeFolderMenu} />}
    </div>
  );
});
