/// The title bar's "简繁" button: a short list of directions; the chosen one
/// converts the selection, or the whole document when nothing is selected.

import { useState } from "react";
import type { EditorHandle } from "../shell/contract";
import { useEscapeToClose } from "../common/useEscapeToClose";
import { convertTransaction } from "./script";
import * as T from "./texts";
import "./convert.css";

function List({ onPick, onClose }: { onPick: (id: T.DirectionId) => void; onClose: () => void }) {
  useEscapeToClose(onClose);
  return (
    <div className="script-menu" role="menu">
      {T.Directions.map((d) => (
        <button type="button" role="menuitem" key={d.id} className="script-item" data-direction={d.id} onClick={() => onPick(d.id)}>
          {d.label}
        </button>
      ))}
    </div>
  );
}

export function ScriptMenu({ editor }: { editor: () => EditorHandle | null }) {
  const [open, setOpen] = useState(false);
  const pick = async (id: T.DirectionId) => {
    setOpen(false);
    // The dictionaries load with the first conversion.
    const { converterFor } = await import("./converters");
    const convert = converterFor(id);
    editor()?.transform?.((state) => convertTransaction(state, convert));
  };
  return (
    <span className="script-wrap">
      <button
        type="button"
        className="tb-btn tb-script"
        title={T.MenuTip}
        // Keeps the editor's selection: the button takes no focus.
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => setOpen(!open)}
      >
        {T.MenuLabel}
      </button>
      {open && <List onPick={(id) => void pick(id)} onClose={() => setOpen(false)} />}
    </span>
  );
}
