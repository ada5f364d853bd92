/// The ⌘⇧F panel: one field over every document of the workspace, the
/// results grouped by file in scan order, each place with its line, some
/// context and the hit marked. Enter or a click opens the document at the
/// hit. A search starts after a short pause in the typing, never on text an
/// input method is still composing.

import { errorText } from "../common/errors";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { search as shellSearch } from "../platform";
import { ModalFrame } from "../common/ModalFrame";
import { loadPinyin } from "./pinyin";
import { ReplaceSection } from "./ReplaceSection";
import { runSearch, type FileResult, type SearchDeps, type SearchHit, type SearchProgress } from "./run";
import type { SearchView } from "./feature";
import * as T from "./texts";
import "./search.css";

/// The pause after the last key before a search starts.
export const TypingPauseMs = 120;
const StartMark = "quillbox-search-start";

type Row = { file: FileResult; hit: SearchHit | null };

function rowsOf(files: readonly FileResult[]): Row[] {
  const rows: Row[] = [];
  for (const file of files) {
    rows.push({ file, hit: null });
    for (const hit of file.hits) rows.push({ file, hit });
  }
  return rows;
}

function relativeFolder(workspace: string | null, path: string): string {
  const folder = path.slice(0, path.lastIndexOf("/"));
  if (workspace && (folder + "/").startsWith(workspace.replace(/\/$/, "") + "/")) {
    return folder.slice(workspace.replace(/\/$/, "").length + 1);
  }
  return folder;
}

export interface SearchPanelProps {
  view: SearchView;
  /// The shell's search; tests may give their own.
  deps?: Partial<SearchDeps>;
}

export function SearchPanel({ view, deps }: SearchPanelProps) {
  const [query, setQuery] = useState("");
  const [progress, setProgress] = useState<SearchProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [active, setActive] = useState(0);
  // With the replace field shown, the panel lists the changes instead of
  // the places found; `committed` is the search text once typing paused.
  const [replaceMode, setReplaceMode] = useState(false);
  const [committed, setCommitted] = useState("");
  // Which search ran last and how many have run: for the tests, and the
  // start mark for the benchmark's first-result time.
  const [runs, setRuns] = useState({ count: 0, query: "" });
  const composing = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const cancel = useRef<() => void>(() => {});
  const pinyin = useRef<SearchDeps["pinyin"]>(undefined);
  const list = useRef<HTMLDivElement>(null);
  const workspace = view.workspace();
  useEffect(() => {
    let live = true;
    loadPinyin().then((m) => live && (pinyin.current = m), () => {});
    return () => {
      live = false;
      clearTimeout(timer.current);
      cancel.current();
    };
  }, []);

  const start = useCallback(
    (text: string) => {
      cancel.current();
      setError(null);
      setActive(0);
      setCommitted(text);
      if (!text.trim() || !workspace || replaceMode) {
        setProgress(null);
        return;
      }
      setProgress({ files: [], hits: 0, done: false, truncated: false });
      setRuns((r) => ({ count: r.count + 1, query: text }));
      performance.mark(StartMark);
      cancel.current = runSearch(
        view.paths(),
        text,
        { findInFiles: deps?.findInFiles ?? shellSearch.findInFiles, pinyin: deps?.pinyin ?? pinyin.current },
        setProgress,
        (e) => setError(T.SearchFailed + errorText(e)),
      );
    },
    [view, workspace, deps, replaceMode],
  );

  const schedule = (text: string) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => start(text), TypingPauseMs);
  };

  // Back from replacing, the places found are listed again.
  useEffect(() => {
    if (!replaceMode && query) start(query);
  }, [replaceMode]);

  const rows = useMemo(() => rowsOf(progress?.files ?? []), [progress]);
  const openRow = (row: Row | undefined) => {
    if (row) void view.openAt(row.file.path, row.hit ?? row.file.hits[0] ?? null);
  };

  useEffect(() => {
    list.current?.querySelector(".search-row.active")?.scrollIntoView({ block: "nearest" });
  }, [active]);

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || composing.current) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (rows.length > 0) setActive((a) => (a + (e.key === "ArrowDown" ? 1 : rows.length - 1)) % rows.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      openRow(rows[active]);
    }
  };

  let status: string | null = null;
  if (!workspace) status = T.NoWorkspace;
  else if (error) status = error;
  else if (progress && !progress.done && progress.files.length === 0) status = T.Searching;
  else if (progress?.done && progress.files.length === 0) status = T.NothingFound;

  return (
    <ModalFrame className="search-overlay" onClose={view.close}>
      <div className="search-panel" role="dialog" data-runs={runs.count} data-query={runs.query} data-done={progress?.done ? "" : undefined}>
        <div className="search-input-row">
          <input
            className="search-input"
            placeholder={T.Placeholder}
            autoFocus
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              if (!composing.current && !(e.nativeEvent as InputEvent).isComposing) schedule(e.target.value);
            }}
            onCompositionStart={() => {
              composing.current = true;
              clearTimeout(timer.current);
            }}
            onCompositionEnd={(e) => {
              composing.current = false;
              schedule(e.currentTarget.value);
            }}
            onKeyDown={onKeyDown}
          />
          <button
            type="button"
            className={"search-replace-toggle" + (replaceMode ? " on" : "")}
            aria-pressed={replaceMode}
            disabled={!workspace}
            onClick={() => {
              const on = !replaceMode;
              setReplaceMode(on);
              cancel.current();
              setProgress(null);
              setCommitted(query);
            }}
          >
            {T.ReplaceToggle}
          </button>
        </div>
        {replaceMode && workspace && <ReplaceSection view={view} query={committed} />}
        {!replaceMode && progress && progress.files.length > 0 && (
          <div className="search-summary">
            {T.summary(progress.files.reduce((n, f) => n + f.total, 0), progress.files.length)}
            {progress.truncated && " · " + T.truncated(progress.hits)}
            {!progress.done && " · " + T.Searching}
          </div>
        )}
        {!replaceMode && (
          <div className="search-results" ref={list}>
            {status && <div className="search-empty">{status}</div>}
            {rows.map((row, i) => (
              <div
                key={row.file.path + ":" + (row.hit ? row.hit.offset : "file")}
                className={"search-row" + (row.hit ? " search-hit" : " search-file") + (i === active ? " active" : "")}
                data-path={row.file.path}
                onMouseEnter={() => setActive(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => openRow(row)}
              >
                {row.hit ? (
                  <>
                    <span className="search-line">{T.lineLabel(row.hit.line)}</span>
                    <span className="search-context">
                      {row.hit.before}
                      <mark>{row.hit.match}</mark>
                      {row.hit.after}
                    </span>
                  </>
                ) : (
                  <>
                    <span className="search-file-name">{row.file.path.slice(row.file.path.lastIndexOf("/") + 1)}</span>
                    <span className="search-folder">{relativeFolder(workspace, row.file.path)}</span>
                    {(row.file.nameMatch || row.file.pinyinMatch) && <span className="search-tag">{T.NameMatch}</span>}
                    {row.file.total > row.file.hits.length && (
                      <span className="search-more">{T.moreInFile(row.file.total - row.file.hits.length)}</span>
                    )}
                  </>
                )}
              </div>
            ))}
          </div>
        )}
      </div>
    </ModalFrame>
  );
}
