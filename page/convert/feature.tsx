/// 简繁 as a feature of the page shell: its button in the title bar works
/// on the open document's editor.

import type { Feature } from "../shell/contract";
import { ScriptMenu } from "./ScriptMenu";

export const convertFeature: Feature = (core) => {
  const editor = () => core.editorHandle;
  function Menu() {
    return <ScriptMenu editor={editor} />;
  }
  return { status: [Menu] };
};
