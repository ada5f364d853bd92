/// A plain-text editor with the editor component's properties and handle,
/// standing in until the rich Markdown editor is plugged in (see wiring.tsx).

import { useEffect, useRef } from "react";
import type { EditorHandle } from "./lifecycle";

export interface EditorProps {
  docKey: number;
  docPath: string | null;
  defaultValue: string;
  wikiLinkTargets?: () => string[];
  wikiLinkExists?: (name: string) => boolean;
  onOpenWikiLink?: (name: string) => void;
  onChange: (markdown: string) => void;
  onReady: (root: HTMLElement, handle: EditorHandle) => void;
}

export function PlainEditor(props: EditorProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  // Callbacks are read when used, so the editor built for a document always
  // reports to the current ones.
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const root = rootRef.current;
    const area = areaRef.current;
    if (!root || !area) return;
    area.value = latest.current.defaultValue;
    // The pane scrolls, not the text area: it grows with its text.
    const fit = () => {
      area.style.height = "auto";
      area.style.height = area.scrollHeight + "px";
    };
    fit();
    const report = () => {
      fit();
      latest.current.onChange(area.value);
    };
    const insertAtCursor = (text: string) => {
      if (!text.trim()) return;
      area.setRangeText(text, area.selectionEnd, area.selectionEnd, "end");
      report();
    };
    const handle: EditorHandle = {
      getMarkdown: () => area.value,
      insertMarkdown: insertAtCursor,
      insertQuote: (text) => insertAtCursor("\n> " + text.replace(/\n/g, "\n> ") + "\n\n"),
      getCursorBlock: () => null,
      applyFormat: () => {},
    };
    area.addEventListener("input", report);
    latest.current.onReady(root, handle);
    return () => area.removeEventListener("input", report);
  }, [props.docKey]);

  return (
    <div className="editor-root plain-editor" ref={rootRef}>
      <textarea
        key={props.docKey}
        ref={areaRef}
        className="plain-editor-area"
        placeholder="开始写作…"
        spellCheck={false}
        aria-label="正文"
      />
    </div>
  );
}
