/// The ⌘J palette: every prompt of the library, filtered by name.

import { ModalFrame } from "../common/ModalFrame";
import { useState } from "react";
import { filterPrompts, paletteKey } from "./palette";
import type { PromptRecord } from "./prompts";
import * as T from "./texts";
import "./ai.css";

export interface PromptPaletteProps {
  prompts: readonly PromptRecord[];
  onPick: (prompt: PromptRecord) => void;
  onClose: () => void;
}

export function PromptPalette({ prompts, onPick, onClose }: PromptPaletteProps) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const shown = filterPrompts(prompts, query);

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    const action = paletteKey(e.key, active, shown.length);
    if (!action) return;
    e.preventDefault();
    if (action.kind === "close") onClose();
    else if (action.kind === "move") setActive(action.active);
    else onPick(shown[action.index]);
  };

  return (
    <ModalFrame className="palette-overlay" onClose={onClose} closeOnEscape={false}>
      <div className="palette" role="dialog">
        <input
          className="palette-input"
          placeholder={T.PaletteSearch}
          autoFocus
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
        />
        <div className="palette-list">
          {shown.length === 0 ? (
            <div className="palette-empty">{T.PaletteEmpty}</div>
          ) : (
            shown.map((prompt, i) => (
              <div
                key={prompt.id}
                className={"palette-item" + (i === active ? " active" : "")}
                onMouseEnter={() => setActive(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => onPick(prompt)}
              >
                <span className="palette-item-name">{prompt.name}</span>
                {prompt.builtin && <span className="palette-item-tag">{T.BuiltinTag}</span>}
              </div>
            ))
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
