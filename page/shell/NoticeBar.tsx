/// The one frame for the bars over the editor: a line of text saying what
/// is the matter with the open document, then the author's ways out.

import type { ReactNode } from "react";

export interface NoticeBarProps {
  /// Extra classes naming the bar ("disk-changed", "encoding-notice"…).
  kind: string;
  /// "alert" for news the author must act on, "status" for a standing state.
  role: "alert" | "status";
  text: string;
  children?: ReactNode;
}

export function NoticeBar({ kind, role, text, children }: NoticeBarProps) {
  return (
    <div className={"disk-notice " + kind} role={role}>
      <span className="disk-notice-text">{text}</span>
      {children}
    </div>
  );
}
