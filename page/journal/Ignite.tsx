/// The ignite questions of a blank entry: the overlay over the editor (the
/// model's questions, a hint, three questions) and the box that stands in
/// for the copilot tab (nine questions). A click puts the question into the
/// entry as a quotation.

import { useSyncExternalStore } from "react";
import type { Journal } from "./journal";
import * as T from "./texts";

function useJournalView(journal: Journal) {
  return useSyncExternalStore(journal.subscribe, journal.getSnapshot);
}

function Chip({ text, className, onPick }: { text: string; className: string; onPick: (text: string) => void }) {
  return (
    <button
      type="button"
      className={className}
      // keep the editor's cursor where it was: the question goes in there
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => onPick(text)}
    >
      {text}
    </button>
  );
}

function ShuffleButton({ journal }: { journal: Journal }) {
  return (
    <button type="button" className="jr-shuffle" onMouseDown={(e) => e.preventDefault()} onClick={journal.shuffle}>
      {T.Shuffle}
    </button>
  );
}

export function IgniteOverlay({ journal }: { journal: Journal }) {
  const { ignite } = useJournalView(journal);
  if (!ignite.editor) return null;
  const { ai } = ignite;
  return (
    <div className="jr-ignite">
      <div className="jr-ignite-inner">
        {ai && (
          <div className="jr-ai-group">
            <div className="jr-ai-title">
              {ai.status === "loading" ? T.aiLoading(ai.count) : ai.status === "error" ? ai.error : T.aiDone(ai.count)}
            </div>
            {ai.questions.map((q, i) => (
              <Chip key={i} text={q} className="jr-chip jr-ai-chip" onPick={journal.insertQuestion} />
            ))}
          </div>
        )}
        <div className="jr-ignite-hint">{T.IgniteHint}</div>
        {ignite.editor.map((q) => (
          <Chip key={q.id} text={q.text} className="jr-chip" onPick={journal.insertQuestion} />
        ))}
        <ShuffleButton journal={journal} />
      </div>
    </div>
  );
}

export function IgnitePanel({ journal }: { journal: Journal }) {
  const { ignite } = useJournalView(journal);
  if (!ignite.panel) return null;
  return (
    <div className="side-panel-body">
      <div className="jr-panel">
        <div className="jr-panel-hint">{T.PanelHint}</div>
        {ignite.panel.map((q) => (
          <Chip key={q.id} text={q.text} className="jr-chip jr-panel-q" onPick={journal.insertQuestion} />
        ))}
        <ShuffleButton journal={journal} />
      </div>
    </div>
  );
}
