/// The title bar: a window-drag region with the two column toggles, the
/// application name and the open document's name with its unsaved mark.

import type { MouseEvent } from "react";
import { window as appWindow } from "../platform";
import * as T from "./texts";

export interface TitleBarProps {
  fileName: string;
  dirty: boolean;
  sidebarOpen: boolean;
  treeOpen: boolean;
  onToggleSidebar: () => void;
  onToggleTree: () => void;
}

function startDrag(e: MouseEvent<HTMLElement>) {
  if (e.button !== 0) return;
  if ((e.target as Element).closest("button")) return;
  appWindow.startDragging().catch(() => {});
}

export function TitleBar({ fileName, dirty, sidebarOpen, treeOpen, onToggleSidebar, onToggleTree }: TitleBarProps) {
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
        <button type="button" className="tb-btn tb-panel-toggle" title={T.PanelToggleTip} onClick={onToggleSidebar}>
          {sidebarOpen ? T.PanelShown : T.PanelHidden}
        </button>
      </div>
    </header>
  );
}
