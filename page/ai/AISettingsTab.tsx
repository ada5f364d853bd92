/// The settings panel's "AI 接口" tab: endpoint, key and model.

import { MODEL_SUGGESTIONS, type AISettings } from "./settings";
import * as T from "./texts";
import "./ai.css";

export interface AISettingsTabProps {
  draft: AISettings;
  onChange: (draft: AISettings) => void;
}

export function AISettingsTab({ draft, onChange }: AISettingsTabProps) {
  const set = (fields: Partial<AISettings>) => onChange({ ...draft, ...fields });
  return (
    <div className="ai-settings">
      <label className="ai-field">
        <span className="ai-field-label">{T.AITab.baseUrl}</span>
        <input className="ai-base-url" type="text" spellCheck={false} value={draft.baseUrl} onChange={(e) => set({ baseUrl: e.target.value })} />
        <span className="ai-field-hint">{T.AITab.baseUrlHint}</span>
      </label>
      <label className="ai-field">
        <span className="ai-field-label">{T.AITab.apiKey}</span>
        <input className="ai-api-key" type="password" autoComplete="off" value={draft.apiKey} onChange={(e) => set({ apiKey: e.target.value })} />
        {draft.keyUnreadable && !draft.apiKey && <span className="ai-field-hint ai-key-unreadable">{T.AITab.keyUnreadable(draft.keyUnreadable)}</span>}
      </label>
      <label className="ai-field">
        <span className="ai-field-label">{T.AITab.model}</span>
        <input className="ai-model" type="text" spellCheck={false} list="quillbox-models" value={draft.model} onChange={(e) => set({ model: e.target.value })} />
        <datalist id="quillbox-models">
          {MODEL_SUGGESTIONS.map((name) => (
            <option key={name} value={name} />
          ))}
        </datalist>
      </label>
    </div>
  );
}
