/// "导出给智能体": the self-portrait and a task the author types compiled
/// into a prompt for any other agent, with a plain fallback when the model
/// fails. Task and preview live only while the dialog is open.

import { useRef, useState, useSyncExternalStore } from "react";
import { ModalFrame } from "../common/ModalFrame";
import type { Journal } from "./journal";
import { copyToClipboard } from "../ai/clipboard";
import { exportFallback } from "./prompts";
import * as T from "./texts";

export interface ExportDialogProps {
  journal: Journal;
  onClose: () => void;
  copy?: (text: string) => Promise<boolean>;
}

export function ExportDialog({ journal, onClose, copy = copyToClipboard }: ExportDialogProps) {
  const { exportPortrait: portrait } = useSyncExternalStore(journal.subscribe, journal.getSnapshot);
  const [task, setTask] = useState("");
  const [preview, setPreview] = useState<string | null>(null);
  const [compiling, setCompiling] = useState(false);
  const [fallback, setFallback] = useState(false);
  const [copied, setCopied] = useState(false);
  const previewRef = useRef<HTMLTextAreaElement>(null);

  const generate = async () => {
    if (!portrait || !task.trim() || compiling) return;
    setCompiling(true);
    setFallback(false);
    const trimmed = task.trim();
    const compiled = await journal.compileExport(trimmed, portrait);
    if (compiled) setPreview(compiled);
    else {
      setPreview(exportFallback(portrait, trimmed));
      setFallback(true);
    }
    setCompiling(false);
    setCopied(false);
  };

  const copyPreview = async () => {
    if (preview === null) return;
    if (await copy(preview)) {
      setCopied(true);
      return;
    }
    const area = previewRef.current;
    if (area) {
      area.focus();
      area.select();
    }
  };

  return (
    <ModalFrame className="jr-modal-overlay" onClose={onClose}>
      <div className="jr-modal" role="dialog" aria-label={T.ExportTitle}>
        <div className="jr-modal-head">
          <span className="jr-modal-title">{T.ExportTitle}</span>
          <div className="jr-modal-actions">
            <button type="button" className="tb-btn" disabled={preview === null} onClick={() => void copyPreview()}>
              {copied ? T.Copied : T.CopyPrompt}
            </button>
            <button type="button" className="tb-btn" onClick={onClose}>
              {T.Close}
            </button>
          </div>
        </div>
        <div className="jr-modal-body">
          {!portrait ? (
            <div className="jr-modal-empty">{T.NoPortrait}</div>
          ) : (
            <>
              <label className="jr-modal-label">{T.TaskLabel}</label>
              <textarea className="jr-modal-task" rows={3} placeholder={T.TaskPlaceholder} value={task} onChange={(e) => setTask(e.target.value)} />
              <div className="jr-modal-row">
                <button type="button" className="primary-btn" disabled={!task.trim() || compiling} onClick={() => void generate()}>
                  {compiling ? T.Compiling : preview !== null ? T.Regenerate : T.Generate}
                </button>
              </div>
              {preview !== null && (
                <>
                  <label className="jr-modal-label">
                    {T.PreviewLabel}
                    {fallback ? T.FallbackMark : ""}
                  </label>
                  <textarea
                    ref={previewRef}
                    className="jr-modal-preview"
                    value={preview}
                    onChange={(e) => {
                      setPreview(e.target.value);
                      setCopied(false);
                    }}
                  />
                </>
              )}
            </>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
