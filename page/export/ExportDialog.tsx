/// The export dialog: what is exported (a document, or a folder as a book
/// of N chapters), the format, and while it runs a progress bar by chapter.

import { useState } from "react";
import { Formats, type ExportFormat } from "./run";
import * as T from "./texts";
import "./export.css";

/// Something that can be exported: the open document, or a folder as a book.
export interface ExportChoice {
  id: string;
  title: string;
  /// Chapters in the book; 1 for a single document.
  chapters: number;
}

export interface ExportDialogProps {
  choices: readonly ExportChoice[];
  /// The choice selected at first.
  initial: string;
  /// Runs the export; reports progress while it runs, yields the written
  /// path, or null when the author cancelled the save dialog.
  onExport: (choice: string, format: ExportFormat, onProgress: (done: number, total: number) => void) => Promise<string | null>;
  onClose: () => void;
}

function choiceLine(choice: ExportChoice): string {
  return choice.chapters > 1 ? T.bookLine(choice.title, choice.chapters) : T.documentLine(choice.title);
}

type Phase = { kind: "choosing" } | { kind: "working"; done: number; total: number } | { kind: "done"; line: string };

export function ExportDialog({ choices, initial, onExport, onClose }: ExportDialogProps) {
  const [format, setFormat] = useState<ExportFormat>("docx");
  const [choiceId, setChoiceId] = useState(initial);
  const choice = choices.find((c) => c.id === choiceId) ?? choices[0];
  const [phase, setPhase] = useState<Phase>({ kind: "choosing" });
  const working = phase.kind === "working";

  async function start() {
    setPhase({ kind: "working", done: 0, total: choice.chapters });
    try {
      const path = await onExport(choice.id, format, (done, total) => setPhase({ kind: "working", done, total }));
      setPhase(path ? { kind: "done", line: T.doneLine(path) } : { kind: "choosing" });
    } catch (error) {
      setPhase({ kind: "done", line: T.failedLine(error instanceof Error ? error.message : String(error)) });
    }
  }

  return (
    <div
      className="export-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !working) onClose();
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape" && !working) onClose();
      }}
    >
      <div className="export-dialog" role="dialog" aria-label={T.DialogTitle}>
        <h2>{T.DialogTitle}</h2>
        {choices.length > 1 ? (
          <select className="export-what" value={choice.id} disabled={working} onChange={(e) => setChoiceId(e.target.value)}>
            {choices.map((c) => (
              <option key={c.id} value={c.id}>
                {choiceLine(c)}
              </option>
            ))}
          </select>
        ) : (
          <p className="export-what">{choiceLine(choice)}</p>
        )}
        <fieldset disabled={working}>
          <legend>{T.FormatLegend}</legend>
          {Formats.map((f) => (
            <label key={f.id} className="export-format">
              <input type="radio" name="export-format" value={f.id} checked={format === f.id} onChange={() => setFormat(f.id)} />
              {f.label}
            </label>
          ))}
        </fieldset>
        {phase.kind === "working" && (
          <div className="export-progress">
            <progress max={Math.max(phase.total, 1)} value={phase.done} />
            <span>{phase.done < phase.total ? T.progressLine(phase.done + 1, phase.total) : T.WorkingLine}</span>
          </div>
        )}
        {phase.kind === "done" && <p className="export-result">{phase.line}</p>}
        <div className="export-buttons">
          <button type="button" onClick={onClose} disabled={working}>
            {T.CancelButton}
          </button>
          <button type="button" className="primary" onClick={start} disabled={working} autoFocus>
            {T.ExportButton}
          </button>
        </div>
      </div>
    </div>
  );
}
