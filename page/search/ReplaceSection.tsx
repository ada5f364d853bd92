/// The workspace search panel's replace: a replace field, the options the
/// find bar has (and whether the journal takes part), every change shown in
/// its context with a box to leave it out, then 全部替换 and, once done,
/// what changed with one 撤销.

import { useEffect, useMemo, useRef, useState } from "react";
import { compileQuery, PlainOptions, type FindOptions } from "../editor/find/core";
import * as FindTexts from "../editor/find/texts";
import { applyReplace, planReplace, undoReplace, type FilePlan, type ReplaceOutcome, type UndoRecord } from "./replace";
import type { SearchView } from "./feature";
import * as T from "./texts";
import "../common/find-option.css";

/// The pause after the last change before the preview is made again.
export const PreviewPauseMs = 200;

const OptionNames: [keyof FindOptions, string][] = [
  ["caseSensitive", FindTexts.CaseSensitive],
  ["wholeWord", FindTexts.WholeWord],
  ["regex", FindTexts.Regex],
];

const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);

type Preview = { files: FilePlan[]; truncated: boolean };

export interface ReplaceSectionProps {
  view: SearchView;
  /// The search field's text (not while an input method composes it).
  query: string;
}

export function ReplaceSection({ view, query }: ReplaceSectionProps) {
  const [replaceText, setReplaceText] = useState("");
  // The replacement as last committed (not while an input method composes).
  const [replacement, setReplacement] = useState("");
  const [options, setOptions] = useState<FindOptions>(PlainOptions);
  const [journal, setJournal] = useState(false);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [busy, setBusy] = useState(false);
  // Unticked changes, as "path\u0000index".
  const [left, setLeft] = useState<Set<string>>(new Set());
  const [report, setReport] = useState<string[]>([]);
  const [undo, setUndo] = useState<UndoRecord | null>(null);
  const composing = useRef(false);
  const run = useRef(0);

  const compiled = useMemo(() => compileQuery(query, options), [query, options]);
  const error = compiled?.error ?? null;

  useEffect(() => {
    const serial = ++run.current;
    setPreview(null);
    setLeft(new Set());
    if (!compiled?.query) return;
    const q = compiled.query;
    const timer = setTimeout(() => {
      const paths = view.paths().filter((p) => journal || !view.isJournal(p));
      void planReplace(paths, q, replacement, view.replaceDeps(), () => serial !== run.current).then(
        (plan) => serial === run.current && setPreview(plan),
        () => {},
      );
    }, PreviewPauseMs);
    return () => clearTimeout(timer);
  }, [compiled, replacement, journal, view]);

  const isLeft = (path: string, i: number) => left.has(path + "\u0000" + i);
  const toggle = (keys: string[], on: boolean) =>
    setLeft((prev) => {
      const next = new Set(prev);
      for (const k of keys) on ? next.delete(k) : next.add(k);
      return next;
    });
  const chosen = (plan: FilePlan) => plan.changes.map((_, i) => i).filter((i) => !isLeft(plan.path, i));
  const counts = (preview?.files ?? []).reduce(
    (n, f) => {
      const c = chosen(f).length;
      return { docs: n.docs + (c > 0 ? 1 : 0), places: n.places + c };
    },
    { docs: 0, places: 0 },
  );

  const describe = (outcome: ReplaceOutcome): string[] => {
    const lines = [T.replaced(outcome.documents, outcome.places)];
    if (outcome.changedOnDisk.length) lines.push(T.changedOnDisk(outcome.changedOnDisk.map(nameOf).join("、")));
    for (const f of outcome.failed) lines.push(T.replaceFailed(nameOf(f.path), f.error));
    return lines;
  };

  const replaceAll = async () => {
    if (!preview || !compiled?.query || busy) return;
    setBusy(true);
    try {
      const outcome = await applyReplace(preview.files, chosen, compiled.query, replacement, view.replaceDeps());
      setReport(describe(outcome));
      setUndo(outcome.documents > 0 ? outcome.undo : null);
      run.current++;
      setPreview(null);
      view.written();
    } finally {
      setBusy(false);
    }
  };

  const undoAll = async () => {
    if (!undo || busy) return;
    setBusy(true);
    try {
      const out = await undoReplace(undo, view.replaceDeps());
      const lines = [T.undone(out.restored)];
      if (out.changedSince.length) lines.push(T.changedSince(out.changedSince.map(nameOf).join("、")));
      for (const f of out.failed) lines.push(T.replaceFailed(nameOf(f.path), f.error));
      setReport(lines);
      setUndo(null);
      view.written();
    } finally {
      setBusy(false);
    }
  };

  let status: string | null = null;
  if (error) status = error;
  else if (compiled?.query && !preview && report.length === 0) status = T.Previewing;
  else if (preview && preview.files.length === 0) status = T.NothingToReplace;

  return (
    <div className="replace-section">
      <div className="replace-fields">
        <input
          className="search-replace-input"
          placeholder={T.ReplacePlaceholder}
          value={replaceText}
          onChange={(e) => {
            setReplaceText(e.target.value);
            if (!composing.current && !(e.nativeEvent as InputEvent).isComposing) setReplacement(e.target.value);
          }}
          onCompositionStart={() => (composing.current = true)}
          onCompositionEnd={(e) => {
            composing.current = false;
            setReplacement(e.currentTarget.value);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && !e.nativeEvent.isComposing) void replaceAll();
          }}
        />
        <button type="button" className="search-replace-all" disabled={busy || counts.places === 0} onClick={() => void replaceAll()}>
          {T.ReplaceAll}
        </button>
      </div>
      <div className="replace-options">
        {OptionNames.map(([name, label]) => (
          <label key={name} className={"find-option" + (options[name] ? " on" : "")}>
            <input type="checkbox" data-option={name} checked={!!options[name]} onChange={() => setOptions((o) => ({ ...o, [name]: !o[name] }))} />
            {label}
          </label>
        ))}
        <label className={"find-option" + (journal ? " on" : "")}>
          <input type="checkbox" data-option="journal" checked={journal} onChange={() => setJournal((j) => !j)} />
          {T.IncludeJournal}
        </label>
      </div>
      {report.length > 0 && (
        <div className="replace-report" role="status">
          {report.map((line) => (
            <div key={line}>{line}</div>
          ))}
          {undo && (
            <button type="button" className="replace-undo" disabled={busy} onClick={() => void undoAll()}>
              {T.Undo}
            </button>
          )}
        </div>
      )}
      {preview && preview.files.length > 0 && (
        <div className="search-summary replace-summary">
          {T.plan(counts.docs, counts.places)}
          {preview.truncated && " · " + T.truncated(preview.files.reduce((n, f) => n + f.changes.length, 0))}
        </div>
      )}
      <div className="search-results replace-preview">
        {status && <div className={"search-empty" + (error ? " find-error" : "")}>{status}</div>}
        {preview?.files.map((file) => {
          const keys = file.changes.map((_, i) => file.path + "\u0000" + i);
          const all = keys.every((k) => !left.has(k));
          const some = !all && keys.some((k) => !left.has(k));
          return (
            <div key={file.path} className="replace-file" data-path={file.path}>
              <label className="search-row search-file">
                <input
                  type="checkbox"
                  checked={all}
                  ref={(box) => void (box && (box.indeterminate = some))}
                  onChange={() => toggle(keys, !all)}
                />
                <span className="search-file-name">{nameOf(file.path)}</span>
                {file.open && <span className="search-tag">{T.InEditor}</span>}
              </label>
              {file.changes.map((c, i) => (
                <label key={i} className="search-row search-hit replace-change">
                  <input type="checkbox" checked={!isLeft(file.path, i)} onChange={(e) => toggle([keys[i]], e.target.checked)} />
                  <span className="search-line">{c.line > 0 ? T.lineLabel(c.line) : ""}</span>
                  <span className="search-context">
                    {c.before}
                    <del>{c.match}</del>
                    <ins>{c.replacement}</ins>
                    {c.after}
                  </span>
                </label>
              ))}
            </div>
          );
        })}
      </div>
    </div>
  );
}
