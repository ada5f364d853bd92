/// The bar over a document opened read-only because its file is in an older
/// Chinese encoding (GB18030, Big5), with the one way to make it editable:
/// converting the file to UTF-8.

import { fileNameOf } from "../common/paths";
import { NoticeBar } from "./NoticeBar";
import * as T from "./texts";

export interface EncodingBarProps {
  path: string;
  encoding: string;
  onConvert: () => void;
}

export function EncodingBar({ path, encoding, onConvert }: EncodingBarProps) {
  return (
    <NoticeBar kind="read-only-notice encoding-notice" role="status" text={T.legacyEncodingNotice(fileNameOf(path), encoding)}>
      <button type="button" className="disk-notice-btn encoding-convert" onClick={onConvert}>
        {T.ConvertToUtf8Label}
      </button>
    </NoticeBar>
  );
}
