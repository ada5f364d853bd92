/// The bar over a document whose file may not be written (its own or its
/// folder's permissions forbid replacing it): the document is shown
/// read-only, and 另存为… writes a copy under a new name that opens editable.

import { NoticeBar } from "./NoticeBar";
import { fileNameOf } from "../common/paths";
import * as T from "./texts";

export interface ReadOnlyBarProps {
  path: string;
  onSaveElsewhere: () => void;
}

export function ReadOnlyBar({ path, onSaveElsewhere }: ReadOnlyBarProps) {
  return (
    <NoticeBar kind="read-only-notice unwritable-notice" role="status" text={T.readOnlyFileNotice(fileNameOf(path))}>
      <button type="button" className="disk-notice-btn read-only-save-as" onClick={onSaveElsewhere}>
        {T.SaveElsewhereLabel}
      </button>
    </NoticeBar>
  );
}
