/// The link graph overlay. For now the dialog frame only; the graph itself
/// comes with the links work.

import { useEscapeToClose } from "../shell/useEscapeToClose";

export interface GraphNode {
  name: string;
  path: string;
  degree: number;
  isolated: boolean;
}

export interface GraphData {
  nodes: GraphNode[];
  edges: { source: number; target: number }[];
  truncated: boolean;
}

export interface LinkGraphProps {
  loadData: () => Promise<GraphData>;
  currentPath: string | null;
  onOpenDoc: (path: string) => void;
  onClose: () => void;
}

export function LinkGraph({ onClose }: LinkGraphProps) {
  useEscapeToClose(onClose);

  return (
    <div
      className="gp-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="gp-modal">
        <div className="gp-head">
          <span className="gp-title">关系图谱</span>
          <button type="button" className="ft-btn" onClick={onClose}>
            关闭
          </button>
        </div>
        <div className="gp-body" />
      </div>
    </div>
  );
}
