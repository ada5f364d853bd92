/// The notice over the editor when the open document's file was changed by
/// another program or is gone, with the author's ways out. It is shown once
/// and stays until the author's text is safely written somewhere.

import type { DiskNotice } from "./lifecycle";
import { NoticeBar } from "./NoticeBar";
import * as T from "./texts";

export interface DiskNoticeBarProps {
  notice: DiskNotice;
  onKeepConflictCopy: () => void;
  onOverwrite: () => void;
  onSaveElsewhere: () => void;
}

export function DiskNoticeBar({ notice, onKeepConflictCopy, onOverwrite, onSaveElsewhere }: DiskNoticeBarProps) {
  const changed = notice.kind === "changed";
  const text = changed ? T.diskChangedNotice(notice.fileName) : T.diskMissingNotice(notice.fileName);
  return (
    <NoticeBar kind={"disk-" + notice.kind} role="alert" text={text}>
      {changed ? (
        <>
          <button type="button" className="disk-notice-btn disk-keep-copy" onClick={onKeepConflictCopy}>
            {T.KeepConflictCopyLabel}
          </button>
          <button type="button" className="disk-notice-btn disk-overwrite" onClick={onOverwrite}>
            {T.OverwriteDiskLabel}
          </button>
        </>
      ) : (
        <button type="button" className="disk-notice-btn disk-save-elsewhere" onClick={onSaveElsewhere}>
          {T.SaveElsewhereLabel}
        </button>
      )}
    </NoticeBar>
  );
}
