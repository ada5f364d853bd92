/// The Markdown editor and its handle.
export { Editor, Editor as default } from "./Editor";
export type { EditorProps } from "./Editor";
export type { CursorBlock, EditorHandle } from "./build";
export { FORMAT_NAMES, type FormatName } from "./format";
