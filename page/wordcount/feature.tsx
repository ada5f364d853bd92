/// The word count as a feature of the page shell: its place in the title bar.

import { useCallback, useSyncExternalStore } from "react";
import type { Feature } from "../shell/contract";
import { WordCountStatus } from "./WordCountStatus";

export const wordCountFeature: Feature = (core) => {
  function Status() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const editorRoot = useCallback(() => core.editorElement, []);
    return <WordCountStatus text={s.currentText} docKey={s.docKey} editorRoot={editorRoot} />;
  }
  return { status: [Status] };
};
