/// The "大纲" tab: the open document's headings and its backlinks.
/// For now it shows its empty state; the outline itself comes with the links work.

import type { Backlink, Heading } from "../shell/lifecycle";

export interface OutlineProps {
  headings: readonly Heading[];
  onJump: (heading: Heading) => void;
  backlinks: readonly Backlink[];
  onOpenBacklink: (path: string) => void;
}

export function Outline(_props: OutlineProps) {
  return (
    <div className="ft-list outline-list">
      <div className="ft-hint">
        当前文档还没有标题。
        <br />
        用 # 号创建标题后，大纲会出现在这里。
      </div>
    </div>
  );
}
