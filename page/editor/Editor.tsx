/// The Markdown editor component: one editor per document, rebuilt on every
/// `docKey` change.

import { useEffect, useRef } from "react";

import { buildEditor, type BuiltEditor, type EditorHandle, type LiveProps } from "./build";
import "./editor.css";

export interface EditorProps extends LiveProps {
  docKey: number;
  defaultValue: string;
  onReady?: (root: HTMLElement, handle: EditorHandle) => void;
}

export function Editor(props: EditorProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  // Callbacks, the document path and the link properties are read when
  // used, so the one editor of a document always works with the current ones.
  const live = useRef(props);
  live.current = props;
  const builtRef = useRef<() => BuiltEditor | null>(() => null);

  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    let replaced = false;
    let built: BuiltEditor | null = null;
    buildEditor(root, live.current.defaultValue, () => live.current, () => !replaced).then(
      (editor) => {
        if (replaced) {
          void editor.destroy();
          return;
        }
        built = editor;
        live.current.onReady?.(root, editor.handle);
      },
      (error) => console.error("editor build failed", error),
    );
    builtRef.current = () => built;
    return () => {
      replaced = true;
      if (built) void built.destroy();
      built = null;
    };
  }, [props.docKey]);

  useEffect(() => {
    builtRef.current()?.setReadOnly(!!props.readOnly);
  }, [props.readOnly]);

  return <div className="editor-root" ref={rootRef} />;
}
