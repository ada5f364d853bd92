/// The "大纲" tab: the open document's headings and the documents linking to it.

import type { Backlink } from "./backlinks";
import type { Heading } from "./outline";
import * as T from "./texts";
import "./links.css";

export interface OutlineProps {
  headings: readonly Heading[];
  onJump: (heading: Heading) => void;
  backlinks: readonly Backlink[];
  onOpenBacklink: (path: string) => void;
}

/// Indent of a heading row: deeper levels further right.
export function outlineIndent(level: number): number {
  return 12 + 16 * (level - 1);
}

export function Outline({ headings, onJump, backlinks, onOpenBacklink }: OutlineProps) {
  return (
    <div className="ft-list outline-list">
      {headings.length === 0 ? (
        <div className="ft-hint">
          {T.NoHeadings}
          <br />
          {T.NoHeadingsHow}
        </div>
      ) : (
        headings.map((h) => (
          <button
            type="button"
            key={h.index}
            className={`ft-file outline-item outline-l${h.level}`}
            style={{ paddingLeft: outlineIndent(h.level) }}
            title={h.text}
            onClick={() => onJump(h)}
          >
            {h.text}
          </button>
        ))
      )}
      {backlinks.length > 0 && (
        <div className="wl-backlinks">
          <div className="wl-backlinks-title">{T.BacklinksTitle}</div>
          {backlinks.map((b) => (
            <button
              type="button"
              key={b.path}
              className="ft-file outline-item"
              title={b.name}
              onClick={() => onOpenBacklink(b.path)}
            >
              {b.name}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
