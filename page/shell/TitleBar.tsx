/// The title bar: a window-drag region with the two column toggles, the
/// application name, the open document's name with its unsaved mark, and
/// a status the features give (the 字数).

import type { MouseEvent, ReactNode } from "react";
import { window as appWindow } from "../platform";
import * as T from "./texts";

export interface TitleBarProps {
  fileName: string;
  dirty: boolean;
  sidebarOpen: boolean;
  treeOpen: boolean;
  onToggleSidebar: () => void;
  onToggleTree: () => void;
  /// Shown before the panel toggle (the 字数).
  status?: ReactNode;
}

function startDrag(e: MouseEvent<HTMLElement>) {
  if (e.button !== 0) return;
  if ((e.target as Element).closest("button")) return;
  appWindow.startDragging().catch(() => {});
}

export function TitleBar({ fileName, dirty, sidebarOpen, treeOpen, onToggleSidebar, onToggleTree, status }: TitleBarProps) {
  return (
    <header className="title-bar" onMouseDown={startDrag}>
      <div className="tb-left">
        <button type="button" className="tb-btn tb-tree-toggle" title={T.TreeToggleTip} onClick={onToggleTree}>
          {treeOpen ? T.TreeShown : T.TreeHidden}
        </button>
        <span className="app-name">{T.AppName}</span>
      </div>
      <div className="tb-center">
        <span className="tb-file-name">{fileName}</span>
        {dirty && <span className="dirty-dot" title={T.DirtyTip} />}
      </div>
      <div className="tb-right">
        {status}
        <button type="button" className="tb-btn tb-panel-toggle" title={T.PanelToggleTip} onClick={onToggleSidebar}>
          {sidebarOpen ? T.PanelShown : T.PanelHidden}
        </button>
      </div>
    </header>
  );
}
