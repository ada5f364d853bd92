/// The settings panel's "评审库" tab: reorder, edit, delete, add and restore
/// prompts in a working copy that the panel's "保存" stores.

import { useState } from "react";
import { canSubmit, draftOf, emptyDraft, movePrompt, removePrompt, restoredLibrary, submitDraft, type PromptDraft } from "./library-edit";
import type { PromptRecord } from "./prompts";
import * as T from "./texts";
import "./ai.css";

export interface PromptLibraryTabProps {
  draft: PromptRecord[];
  onChange: (library: PromptRecord[]) => void;
  /// The OK/Cancel question (the web view's confirmation by default).
  confirm?: (question: string) => boolean;
}

export function PromptLibraryTab({ draft: library, onChange, confirm = (q) => window.confirm(q) }: PromptLibraryTabProps) {
  const [form, setForm] = useState<PromptDraft>(emptyDraft);
  const edit = (fields: Partial<PromptDraft>) => setForm((f) => ({ ...f, ...fields }));
  const L = T.Library;

  return (
    <div className="prompt-library">
      <p className="prompt-hint">
        {L.hintBefore}
        <code>{"{{selection}}"}</code>
        {L.hintSelection}
        <code>{"{{document}}"}</code>
        {L.hintAfter}
      </p>
      {library.length === 0 ? (
        <div className="custom-prompt-list prompt-list-empty">{L.empty}</div>
      ) : (
        <div className="custom-prompt-list">
          {library.map((prompt, i) => (
            <div className="custom-prompt-row" key={prompt.id}>
              <button type="button" className="prompt-order-btn" title={L.upTip} disabled={i === 0} onClick={() => onChange(movePrompt(library, i, -1))}>
                {L.up}
              </button>
              <button
                type="button"
                className="prompt-order-btn"
                title={L.downTip}
                disabled={i === library.length - 1}
                onClick={() => onChange(movePrompt(library, i, 1))}
              >
                {L.down}
              </button>
              <span className="prompt-row-name">{prompt.name}</span>
              {prompt.systemPrompt && <span className="prompt-badge">{L.persona}</span>}
              <span className="prompt-row-space" />
              <button type="button" className="card-btn" onClick={() => setForm(draftOf(prompt))}>
                {L.edit}
              </button>
              <button
                type="button"
                className="card-btn subtle"
                onClick={() => {
                  onChange(removePrompt(library, prompt.id));
                  if (form.editing === prompt.id) setForm(emptyDraft());
                }}
              >
                {L.delete}
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="prompt-draft">
        <input className="prompt-draft-name" placeholder={L.namePlaceholder} value={form.name} onChange={(e) => edit({ name: e.target.value })} />
        <textarea
          className="prompt-draft-system"
          rows={3}
          placeholder={L.systemPlaceholder}
          value={form.systemPrompt}
          onChange={(e) => edit({ systemPrompt: e.target.value })}
        />
        <textarea
          className="prompt-draft-template"
          rows={5}
          placeholder={L.templatePlaceholder}
          value={form.template}
          onChange={(e) => edit({ template: e.target.value })}
        />
        <div className="prompt-draft-actions">
          <button
            type="button"
            className="primary-btn"
            disabled={!canSubmit(form)}
            onClick={() => {
              onChange(submitDraft(library, form));
              setForm(emptyDraft());
            }}
          >
            {form.editing ? L.saveEdit : L.add}
          </button>
          {form.editing && (
            <button type="button" className="card-btn" onClick={() => setForm(emptyDraft())}>
              {L.cancelEdit}
            </button>
          )}
          <button
            type="button"
            className="card-btn"
            onClick={() => {
              if (!confirm(L.restoreQuestion)) return;
              onChange(restoredLibrary());
              setForm(emptyDraft());
            }}
          >
            {L.restore}
          </button>
        </div>
      </div>
    </div>
  );
}
