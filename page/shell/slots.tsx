/// Stand-ins for the components that the AI and materials work provides,
/// each with the properties the page shell hands it. They keep their place
/// in the layout (and an open overlay can always be closed) until the real
/// components are plugged in through wiring.tsx.

import { useEscapeToClose } from "./useEscapeToClose";
import type { Card, Material } from "./lifecycle";

export interface Prompt {
  id: string;
  name: string;
  template: string;
  builtin: boolean;
  systemPrompt?: string;
}

export interface SidePanelProps {
  cards: readonly Card[];
  width: number;
  onRetry: (card: Card) => void;
  onDelete: (card: Card) => void;
  onToggle: (card: Card) => void;
  onSave: (card: Card) => void;
  onExpand: (card: Card) => void;
  onInsert: (card: Card) => void;
  docPath: string | null;
  materials: readonly Material[];
  onCreateMaterial: (material: Material) => Promise<boolean>;
  onDeleteMaterial: (material: Material) => void;
  copilotCards: readonly Card[];
  copilotEnabled: boolean;
  onToggleCopilotEnabled: () => void;
  copilotMutedCount: number;
  onUnmuteCopilot: () => void;
  onMuteCopilotKind: (kind: string) => void;
  onDeleteCopilotCard: (card: Card) => void;
  journalBlank: boolean;
}

export function SidePanelPlaceholder({ width }: SidePanelProps) {
  return (
    <aside className="side-panel" style={{ width }}>
      <div className="side-panel-head">
        <div className="sp-tabs">
          <button type="button" className="sp-tab active">
            评审
          </button>
          <button type="button" className="sp-tab">
            素材
          </button>
          <button type="button" className="sp-tab">
            副驾
          </button>
        </div>
      </div>
      <div className="side-panel-body">
        <div className="sp-empty">
          <p>选中正文中的段落，选择一种评审。</p>
          <p>AI 的批评只会出现在这里。</p>
        </div>
      </div>
    </aside>
  );
}

export interface FloatingToolbarProps {
  top: number;
  left: number;
  prompts: readonly Prompt[];
  onPick: (prompt: Prompt) => void;
  onMore: () => void;
}

export function FloatingToolbarPlaceholder(_props: FloatingToolbarProps) {
  return null;
}

/// A small closable frame for overlays whose content is not there yet.
function OverlayFrame({ title, onClose }: { title: string; onClose: () => void }) {
  useEscapeToClose(onClose);
  return (
    <div
      className="overlay-frame"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="overlay-frame-box">
        <span>{title}</span>
        <button type="button" className="ft-btn" onClick={onClose}>
          关闭
        </button>
      </div>
    </div>
  );
}

export interface PromptPaletteProps {
  prompts: readonly Prompt[];
  onPick: (prompt: Prompt) => void;
  onClose: () => void;
}

export function PromptPalettePlaceholder({ onClose }: PromptPaletteProps) {
  return <OverlayFrame title="评审命令面板" onClose={onClose} />;
}

export interface CardReaderProps {
  card: Card;
  onClose: () => void;
}

export function CardReaderPlaceholder({ onClose }: CardReaderProps) {
  return <OverlayFrame title="全屏阅读" onClose={onClose} />;
}

export interface SelfPortraitExportProps {
  selfContent: string;
  onCompile: () => void;
  onClose: () => void;
}

export function SelfPortraitExportPlaceholder({ onClose }: SelfPortraitExportProps) {
  return <OverlayFrame title="导出自我画像" onClose={onClose} />;
}
