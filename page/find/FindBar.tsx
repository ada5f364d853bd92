/// The find bar over the editor: a find field with the place of the current
/// match ("第 3 / 27 处"), the three options, and (⌃H, ⌥⌘F) a replace field
/// with 替换 and 全部替换. Enter and ⇧Enter move through the matches,
/// Escape closes the bar with the caret on the current match. Nothing is
/// searched while an input method is still composing.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { compileQuery, PlainOptions, type FindOptions } from "../editor/find/core";
import { onSessionsChanged, type FindSession, type FindStatus } from "../editor/find/plugin";
import type { FindView } from "./feature";
import * as Q from "../editor/find/texts";
import * as T from "./texts";
import "../common/find-option.css";
import "./find.css";

export interface FindBarProps {
  view: FindView;
}

const OptionNames: [keyof FindOptions, string][] = [
  ["caseSensitive", Q.CaseSensitive],
  ["wholeWord", Q.WholeWord],
  ["regex", Q.Regex],
];

export function FindBar({ view }: FindBarProps) {
  const bar = useSyncExternalStore(view.subscribe, view.state);
  const [query, setQuery] = useState("");
  const [replacement, setReplacement] = useState("");
  const [options, setOptions] = useState<FindOptions>(PlainOptions);
  const [status, setStatus] = useState<FindStatus>({ total: 0, current: 0, counting: false });
  const [error, setError] = useState<string | null>(null);
  // The text last searched for (the field may hold letters still composed).
  const [searched, setSearched] = useState("");
  const [withReplace, setWithReplace] = useState(bar.withReplace);
  const composing = useRef(false);
  const findField = useRef<HTMLInputElement>(null);
  const replaceField = useRef<HTMLInputElement>(null);
  // What the last search was run with, so a new editor is searched the same way.
  const last = useRef({ query, options });

  const session = useCallback((): FindSession | null => view.session(), [view]);

  const run = useCallback(
    (text: string, opts: FindOptions) => {
      last.current = { query: text, options: opts };
      setSearched(text);
      const compiled = compileQuery(text, opts);
      setError(compiled?.error ?? null);
      const s = session();
      if (!s) return;
      setStatus(s.search(compiled?.query ?? null));
    },
    [session],
  );

  // Each request to open takes the focus; the selection, if any, is searched for.
  useLayoutEffect(() => {
    setWithReplace(bar.withReplace);
    const field = findField.current;
    if (bar.seed) {
      setQuery(bar.seed);
      run(bar.seed, last.current.options);
    }
    field?.focus();
    field?.select();
  }, [bar.asked]);

  // Follows the editor's matches as the document changes, and searches a
  // newly opened document for the same query.
  useEffect(() => {
    let unsubscribe = () => {};
    const follow = (searchAgain: boolean) => {
      unsubscribe();
      const s = session();
      if (!s) return;
      unsubscribe = s.subscribe(() => setStatus(s.status()));
      if (!searchAgain) return;
      const { query: text, options: opts } = last.current;
      const compiled = compileQuery(text, opts);
      setStatus(s.search(compiled?.query ?? null));
    };
    follow(false);
    const stop = onSessionsChanged(() => follow(true));
    return () => {
      stop();
      unsubscribe();
      session()?.search(null);
    };
  }, [session]);

  const close = () => {
    session()?.close();
    view.close();
  };

  const onFindKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || composing.current) return;
    if (e.key === "Enter") {
      e.preventDefault();
      const s = session();
      if (s) setStatus(s.move(e.shiftKey));
    }
  };

  const replaceOne = () => {
    const s = session();
    if (s) setStatus(s.replace(replacement));
  };
  const replaceEvery = () => {
    const s = session();
    if (!s) return;
    s.replaceAll(replacement);
    setStatus(s.status());
  };

  const onReplaceKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || composing.current) return;
    if (e.key === "Enter") {
      e.preventDefault();
      if (e.ctrlKey || e.metaKey) replaceEvery();
      else replaceOne();
    }
  };

  // Escape anywhere in the bar (but not one that ends a composition).
  const onBarKey = (e: React.KeyboardEvent) => {
    if (e.key !== "Escape" || e.nativeEvent.isComposing || composing.current) return;
    e.preventDefault();
    close();
  };

  const composition = {
    onCompositionStart: () => {
      composing.current = true;
    },
    onCompositionEnd: (e: React.CompositionEvent<HTMLInputElement>) => {
      composing.current = false;
      if (e.currentTarget === findField.current) run(e.currentTarget.value, options);
    },
  };

  const toggle = (name: keyof FindOptions) => {
    const next = { ...options, [name]: !options[name] };
    setOptions(next);
    run(query, next);
  };

  let shown: string | null = null;
  if (error) shown = error;
  else if (status.counting) shown = status.total > 0 ? T.Counting : null;
  else if (searched && status.total === 0) shown = T.NoMatch;
  else if (status.total > 0) shown = T.position(status.current, status.total);

  return (
    <div className="find-bar-anchor">
      <div
        className="find-bar"
        role="search"
        onKeyDown={onBarKey}
        data-searched={searched}
        data-total={status.total}
        data-current={status.current}
        data-counting={status.counting || undefined}
        // Clicks on the bar's own surface keep the focus where it is.
        onMouseDown={(e) => e.target === e.currentTarget && e.preventDefault()}
      >
        <div className="find-row">
          <button
            type="button"
            className={"find-toggle-replace" + (withReplace ? " open" : "")}
            title={T.ShowReplace}
            aria-expanded={withReplace}
            onClick={() => setWithReplace((w) => !w)}
          >
            ›
          </button>
          <input
            ref={findField}
            className="find-input"
            placeholder={T.FindPlaceholder}
            value={query}
            spellCheck={false}
            onChange={(e) => {
              setQuery(e.target.value);
              if (!composing.current && !(e.nativeEvent as InputEvent).isComposing) run(e.target.value, options);
            }}
            onKeyDown={onFindKey}
            {...composition}
          />
          <span className={"find-status" + (error ? " find-error" : "")} role={error ? "alert" : undefined}>
            {shown}
          </span>
          <button type="button" className="find-prev" title={T.Previous} onClick={() => session() && setStatus(session()!.move(true))}>
            ↑
          </button>
          <button type="button" className="find-next" title={T.Next} onClick={() => session() && setStatus(session()!.move(false))}>
            ↓
          </button>
          <button type="button" className="find-close" title={T.Close} onClick={close}>
            ×
          </button>
        </div>
        <div className="find-options">
          {OptionNames.map(([name, label]) => (
            <label key={name} className={"find-option" + (options[name] ? " on" : "")}>
              <input type="checkbox" checked={!!options[name]} onChange={() => toggle(name)} data-option={name} />
              {label}
            </label>
          ))}
        </div>
        {withReplace && (
          <div className="find-row">
            <input
              ref={replaceField}
              className="replace-input"
              placeholder={T.ReplacePlaceholder}
              value={replacement}
              spellCheck={false}
              onChange={(e) => setReplacement(e.target.value)}
              onKeyDown={onReplaceKey}
              {...composition}
            />
            <button type="button" className="find-replace" disabled={!!error || status.total === 0} onClick={replaceOne}>
              {T.Replace}
            </button>
            <button type="button" className="find-replace-all" disabled={!!error || status.total === 0} onClick={replaceEvery}>
              {T.ReplaceAll}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
