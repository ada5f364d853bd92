/// The materials tab: the open document's materials, a form to add one and
/// a delete button per item. The list and both operations belong to the page shell.

import { useRef, useState, type ClipboardEvent } from "react";
import { invoke } from "../platform";
import { openMaterialSource, type OpenSourceDeps } from "./open-source";
import { pastedSource, spliceText, takesOverPaste } from "./paste";
import { isLarkDocUrl, isLocalPath } from "./sources";
import { DEFAULT_TRUST, TRUST_LEVELS, type MaterialRecord, type NewMaterial } from "./store";
import * as T from "./texts";
import "../ai/ai.css";
import "./materials.css";

export interface MaterialsPanelProps {
  docPath: string | null;
  materials: readonly MaterialRecord[];
  onCreate: (material: NewMaterial) => Promise<boolean>;
  onDelete: (material: MaterialRecord) => void;
  /// The clipboard's file path from the shell (the command by default).
  readClipboardFilePath?: () => Promise<unknown>;
  /// How a source is opened (a new window and the shell's listing by default).
  openSource?: OpenSourceDeps;
}

interface Form {
  title: string;
  source: string;
  trust: string;
  body: string;
}

const emptyForm = (): Form => ({ title: "", source: "", trust: DEFAULT_TRUST, body: "" });
const readClipboardPath = () => invoke("read_clipboard_file_path");

export function MaterialsPanel({ docPath, materials, onCreate, onDelete, readClipboardFilePath = readClipboardPath, openSource }: MaterialsPanelProps) {
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState(emptyForm);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const sourceField = useRef<HTMLInputElement>(null);

  if (!docPath) {
    return (
      <div className="side-panel-body">
        <div className="side-panel-empty">{T.NeedsPath}</div>
      </div>
    );
  }

  const edit = (fields: Partial<Form>) => setForm((f) => ({ ...f, ...fields }));
  const close = () => {
    setForm(emptyForm());
    setOpen(false);
  };

  const save = async () => {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    let saved = false;
    try {
      saved = await onCreate({ title: form.title.trim(), source: form.source.trim(), trust: form.trust, body: form.body.trim() });
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
    if (saved) close();
  };

  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const data = e.clipboardData;
    const text = data.getData("text/plain");
    const hasFiles = data.files.length > 0 || Array.from(data.types).includes("Files");
    if (!takesOverPaste(hasFiles, text)) return;
    e.preventDefault();
    const field = e.currentTarget;
    const start = field.selectionStart;
    const end = field.selectionEnd;
    void pastedSource(text, readClipboardFilePath).then((insert) => {
      const value = sourceField.current?.value ?? field.value;
      edit({ source: spliceText(value, start, end, insert) });
    });
  };

  const ready = form.title.trim() !== "" && form.body.trim() !== "" && !saving;

  return (
    <div className="side-panel-body">
      {materials.length === 0 && !open && <div className="side-panel-empty material-empty">{T.Empty}</div>}
      {materials.map((m) => (
        <MaterialItem key={m.path} material={m} onDelete={onDelete} openSource={openSource} />
      ))}
      {open ? (
        <div className="material-form">
          <input className="material-form-title" placeholder={T.TitlePlaceholder} value={form.title} onChange={(e) => edit({ title: e.target.value })} />
          <input
            ref={sourceField}
            className="material-form-source"
            placeholder={T.SourcePlaceholder}
            value={form.source}
            onChange={(e) => edit({ source: e.target.value })}
            onPaste={onPaste}
          />
          <select className="material-form-trust" value={form.trust} onChange={(e) => edit({ trust: e.target.value })}>
            {TRUST_LEVELS.map((level) => (
              <option key={level} value={level}>
                {level}
              </option>
            ))}
          </select>
          <textarea className="material-form-body" rows={6} placeholder={T.BodyPlaceholder} value={form.body} onChange={(e) => edit({ body: e.target.value })} />
          <div className="material-form-actions">
            <button type="button" className="primary-btn material-form-submit" disabled={!ready} onClick={() => void save()}>
              {T.Save}
            </button>
            <button type="button" className="card-btn" onClick={close}>
              {T.Cancel}
            </button>
          </div>
        </div>
      ) : (
        <button type="button" className="card-btn material-new-btn" onClick={() => setOpen(true)}>
          {T.New}
        </button>
      )}
    </div>
  );
}

function MaterialItem({ material, onDelete, openSource }: { material: MaterialRecord; onDelete: (m: MaterialRecord) => void; openSource?: OpenSourceDeps }) {
  const { source } = material;
  const open = async () => {
    if (!(await openMaterialSource(source, openSource))) window.alert(T.sourceNotOpened(source));
  };
  const kind = isLocalPath(source) ? T.Local : isLarkDocUrl(source) ? T.Lark : null;
  return (
    <div className="material-item">
      <div className="material-item-head">
        <span className="material-title">{material.title}</span>
        {kind && (
          <span className="material-trust" title={source}>
            {kind}
          </span>
        )}
        <span className="material-trust">{material.trust}</span>
      </div>
      {source !== "" && (
        <button type="button" className="material-source" title={source} onClick={() => void open()}>
          {source}
        </button>
      )}
      <div className="material-preview">{material.body.trim()}</div>
      <div className="material-actions">
        <button type="button" className="card-btn subtle material-delete" onClick={() => onDelete(material)}>
          {T.Delete}
        </button>
      </div>
    </div>
  );
}
