/// 导出… in the title bar, from the File menu and from a folder's context
/// menu in the tree: opens the export dialog
/// for the open document (as edited) or a folder of the workspace as a book,
/// asks where to save, and asks before replacing a file that is there.

import { dialog, exporter, fs } from "../platform";
import { folderOf } from "../editor/images";
import type { WorkspaceEntry } from "../workspace/scan";
import { bookDocuments } from "./book";
import { ExportDialog, type ExportChoice } from "./ExportDialog";
import { Formats, runExport, TargetExists, targetName, type ExportDeps, type ExportFormat } from "./run";
import * as T from "./texts";

export interface ExportControlProps {
  workspace: string | null;
  docPath: string | null;
  /// The open document's text as edited.
  currentText: string;
  entries: readonly WorkspaceEntry[];
  /// The untitled document's name.
  untitled: string;
}

export interface ExportSwitch {
  open: boolean;
  /// The choice the dialog opens on: the open document unless a folder's export was asked.
  initial: string;
  onOpen(): void;
  onClose(): void;
}

export const DocumentChoice = "document";
export const FolderChoice = "folder:";

const deps: ExportDeps = {
  readTexts: (paths) => fs.readTextFiles(paths),
  readImage: (path) => exporter.readImage(path).catch(() => null),
  serifFont: (text) => exporter.serifFont(text).catch(() => null),
  writeText: (path, text, createNew) => fs.writeTextFile(path, text, { createNew }),
  writeNative: (format, args) => exporter.write(format, args),
};

function lastName(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

function withoutExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/// The open document first, then each folder holding documents (the
/// workspace itself included) as a book, in the tree's order.
export function exportChoices(props: ExportControlProps): ExportChoice[] {
  const docTitle = props.docPath ? withoutExtension(lastName(props.docPath)) : props.untitled;
  const choices: ExportChoice[] = [{ id: DocumentChoice, title: docTitle, chapters: 1 }];
  if (!props.workspace) return choices;
  const folders = ["", ...props.entries.filter((e) => e.isDir).map((e) => e.relPath)];
  for (const rel of folders) {
    const chapters = bookDocuments(props.entries, rel).length;
    if (chapters > 0) choices.push({ id: FolderChoice + rel, title: rel || lastName(props.workspace), chapters });
  }
  return choices;
}

export function ExportControl(props: ExportControlProps & ExportSwitch) {
  const { open, onOpen, onClose } = props;

  async function exportChoice(id: string, format: ExportFormat, onProgress: (done: number, total: number) => void) {
    let paths: string[];
    let title: string;
    let texts: Record<string, string> | undefined;
    if (id === DocumentChoice) {
      title = props.docPath ? withoutExtension(lastName(props.docPath)) : props.untitled;
      const path = props.docPath ?? `${props.workspace ?? ""}/${title}.md`;
      paths = [path];
      texts = { [path]: props.currentText };
    } else {
      const rel = id.slice(FolderChoice.length);
      paths = bookDocuments(props.entries, rel).map((e) => e.path);
      title = rel ? lastName(rel) : lastName(props.workspace ?? "");
    }
    if (paths.length === 0) throw new Error(T.NothingToExport);
    const where = props.docPath ? folderOf(props.docPath) : props.workspace ?? "";
    const kind = Formats.find((f) => f.id === format)!;
    const target = await dialog.save({
      title: T.SaveDialogTitle,
      defaultPath: where ? `${where}/${targetName(title, format)}` : targetName(title, format),
      filters: [{ name: kind.label, extensions: [kind.extension] }],
    });
    if (!target) return null;
    const job = { format, paths, title, target, texts, onProgress };
    try {
      return await runExport(job, deps);
    } catch (error) {
      if (!(error instanceof TargetExists)) throw error;
      if (!window.confirm(T.replaceQuestion(lastName(target)))) return null;
      return runExport({ ...job, replace: true }, deps);
    }
  }

  return (
    <>
      <button type="button" className="tb-btn tb-export" title={T.ExportTip} onClick={() => onOpen()}>
        {T.ExportLabel}
      </button>
      {open && (
        <ExportDialog
          choices={exportChoices(props)}
          initial={props.initial}
          onExport={exportChoice}
          onClose={onClose}
        />
      )}
    </>
  );
}
