/// The "历史版本" view: the open document's snapshots by time with their
/// 字数 and how far each is from the current text; the chosen one is shown
/// line by line against the current text and can be restored as the
/// current text (nothing is written until the document is saved).

import { errorText } from "../common/errors";
import { useEffect, useMemo, useState } from "react";
import { localDateTime } from "../common/dates";
import { ModalFrame } from "../common/ModalFrame";
import { compareVersions, type Comparison } from "./compare";
import type { HistoryLimits } from "./limits";
import type { HistoryView, Snapshot } from "./feature";
import * as T from "./texts";
import "./history.css";

function timeLabel(ms: number): string {
  return localDateTime(new Date(ms), ":", true);
}

interface Loaded {
  text: string;
  comparison: Comparison;
}

export function HistoryPanel({ view }: { view: HistoryView }) {
  const path = view.docPath();
  const current = useMemo(() => view.currentText(), [view]);
  const [snapshots, setSnapshots] = useState<Snapshot[] | null>(null);
  const [loaded, setLoaded] = useState<Record<string, Loaded>>({});
  const [chosen, setChosen] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [limits, setLimits] = useState<HistoryLimits>(() => view.limits());

  useEffect(() => {
    if (!path) return;
    let live = true;
    (async () => {
      try {
        const list = await view.list(path);
        if (!live) return;
        setSnapshots(list);
        // Each snapshot is read and compared in turn, newest first.
        for (const s of list) {
          const text = await view.read(s.hash);
          if (!live) return;
          setLoaded((l) => ({ ...l, [s.hash]: { text, comparison: compareVersions(text, current) } }));
        }
      } catch (e) {
        if (live) setError(T.LoadFailed + errorText(e));
      }
    })();
    return () => {
      live = false;
    };
  }, [view, path, current]);

  const changeLimits = (next: HistoryLimits) => {
    setLimits(next);
    view.setLimits(next);
  };

  const selected = snapshots?.[chosen];
  const shown = selected ? loaded[selected.hash] : undefined;
  let status: string | null = null;
  if (!path) status = T.Untitled;
  else if (error) status = error;
  else if (!snapshots) status = T.Loading;
  else if (snapshots.length === 0) status = T.NoHistory;

  return (
    <ModalFrame className="history-overlay" onClose={view.close}>
      <div className="history-panel" role="dialog" aria-label={T.Title}>
        <header className="history-head">
          <span className="history-title">{T.Title}</span>
          <button type="button" className="tb-btn history-close" onClick={view.close}>
            {T.Close}
          </button>
        </header>
        <div className="history-body">
          <ul className="history-list">
            {status && <li className="history-empty">{status}</li>}
            {snapshots?.map((s, i) => {
              const c = loaded[s.hash]?.comparison;
              return (
                <li
                  key={s.hash + s.time}
                  className={"history-item" + (i === chosen ? " active" : "")}
                  onClick={() => setChosen(i)}
                >
                  <span className="history-time">{timeLabel(s.time)}</span>
                  <span className="history-count">{T.count(s.count)}</span>
                  {s.kept && <span className="history-tag">{T.KeptTag}</span>}
                  <span className="history-changes">
                    {c ? (c.added + c.removed === 0 ? T.Same : T.changes(c.added, c.removed)) : ""}
                  </span>
                </li>
              );
            })}
          </ul>
          <div className="history-diff">
            {shown && (
              <>
                <div className="history-diff-lines">
                  {shown.comparison.changes.map((c, i) => (
                    <pre key={i} className={"history-line history-" + c.kind}>
                      {c.text}
                    </pre>
                  ))}
                </div>
                <button type="button" className="history-restore" onClick={() => view.restore(shown.text)}>
                  {T.Restore}
                </button>
              </>
            )}
          </div>
        </div>
        <footer className="history-limits">
          <label>
            {T.IntervalLabel}
            <input
              type="number"
              min={0}
              value={limits.intervalMinutes}
              onChange={(e) => changeLimits({ ...limits, intervalMinutes: Math.max(0, Number(e.target.value) || 0) })}
            />
          </label>
          <label>
            {T.ThinLabel}
            <input
              type="number"
              min={1}
              value={limits.thinDays}
              onChange={(e) => changeLimits({ ...limits, thinDays: Math.max(1, Number(e.target.value) || 1) })}
            />
          </label>
        </footer>
      </div>
    </ModalFrame>
  );
}
