/// The toolbar over a text selection: the library's first five prompts and "更多…".

import { TOOLBAR_PROMPTS, type PromptRecord } from "./prompts";
import * as T from "./texts";
import "./ai.css";

export interface FloatingToolbarProps {
  top: number;
  left: number;
  prompts: readonly PromptRecord[];
  onPick: (prompt: PromptRecord) => void;
  onMore: () => void;
}

export function FloatingToolbar({ top, left, prompts, onPick, onMore }: FloatingToolbarProps) {
  return (
    <div
      className="floating-toolbar"
      style={{ top, left }}
      // pressing a button must not take the focus or the selection from the editor
      onMouseDown={(e) => e.preventDefault()}
    >
      {prompts.slice(0, TOOLBAR_PROMPTS).map((prompt) => (
        <button type="button" key={prompt.id} className="flt-btn" title={prompt.name} onClick={() => onPick(prompt)}>
          {prompt.name}
        </button>
      ))}
      <button type="button" className="flt-btn flt-more" title={T.MoreTip} onClick={onMore}>
        {T.More}
      </button>
    </div>
  );
}
