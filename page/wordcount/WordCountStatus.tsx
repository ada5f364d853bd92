/// The title bar's 字数: the open document's count, the selection's when
/// there is one, and the reading time. Counting waits for a pause in the
/// typing and then runs in slices of a few milliseconds between which keys
/// are handled, so it never holds up typing, even in a very long document.

import { useEffect, useState } from "react";
import { countInSlices, countText, readingMinutes } from "../common/count";
import * as T from "./texts";
import "./wordcount.css";

/// The pause in typing after which the document is counted again.
export const CountPauseMs = 300;
/// The pause after the selection last moved.
export const SelectionPauseMs = 150;

export interface WordCountStatusProps {
  /// The open document's Markdown.
  text: string;
  /// Changes whenever another document (or a reload) replaces the text.
  docKey: number;
  /// The editor's root, where a counted selection must lie.
  editorRoot: () => HTMLElement | null;
}

/// The selection's text as the reader takes it: the editor draws a wiki
/// link as its whole target ("人物表|主角"); only the shown name counts.
function shownText(range: Range): string {
  const part = range.cloneContents();
  part.querySelectorAll(".wl-link").forEach((link) => {
    const target = link.getAttribute("data-target") ?? link.textContent ?? "";
    link.textContent = " " + (target.includes("|") ? target.slice(target.indexOf("|") + 1) : target.replace(/#.*$/, "")) + " ";
  });
  return part.textContent ?? "";
}

/// The name under which each count's time is measured (for the benchmark).
const CountMeasure = "quillbox-word-count";

export function WordCountStatus({ text, docKey, editorRoot }: WordCountStatusProps) {
  const [count, setCount] = useState(0);
  const [selected, setSelected] = useState<number | null>(null);
  const recount = () => {
    const started = performance.now();
    return countInSlices(text, (n) => {
      setCount(n);
      performance.measure(CountMeasure, { start: started });
    });
  };

  // A new document is counted at once, an edit after the pause; a count
  // still running when the text changes again is dropped.
  useEffect(recount, [docKey]);
  useEffect(() => {
    let cancel = () => {};
    const timer = setTimeout(() => (cancel = recount()), CountPauseMs);
    return () => {
      clearTimeout(timer);
      cancel();
    };
  }, [text]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const measure = () => {
      const sel = window.getSelection();
      const root = editorRoot();
      if (!sel || sel.isCollapsed || sel.rangeCount === 0 || !root || !root.contains(sel.getRangeAt(0).commonAncestorContainer)) {
        setSelected(null);
        return;
      }
      setSelected(countText(shownText(sel.getRangeAt(0))));
    };
    const onChange = () => {
      clearTimeout(timer);
      timer = setTimeout(measure, SelectionPauseMs);
    };
    document.addEventListener("selectionchange", onChange);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("selectionchange", onChange);
    };
  }, [editorRoot]);

  const parts = [T.wholeCount(count)];
  if (selected !== null) parts.push(T.selectedCount(selected));
  if (count > 0) parts.push(T.readingTime(readingMinutes(count)));
  return (
    <span className="tb-word-count" title={T.CountTip}>
      {parts.join(T.Separator)}
    </span>
  );
}
