/// The open document's file on disk, as the core keeps it: the text the page
/// last read from or wrote to it, the writes (one at a time, each only while
/// the file still holds that text), the conflict copy and the look at the
/// file when it may have changed elsewhere. Never writes over another
/// program's change unasked.

import { errorText } from "../common/errors";
import { fileNameOf } from "../common/paths";
import type { CoreState, DiskNotice, ShellServices } from "./contract";
import { compareWithDisk, writeConflictCopy } from "./onDisk";
import * as T from "./texts";

export type WriteOutcome = "saved" | "failed" | "changed" | "missing";

/// The core as the file uses it.
export interface FileHost {
  state(): CoreState;
  set(patch: Partial<CoreState>): void;
  readonly services: ShellServices;
  /// The Markdown to write; throws when the editor cannot give it.
  markdownToSave(): string;
  /// Counts the editor's changes, so a write can tell whether the text moved on meanwhile.
  edits(): number;
  now(): Date;
  /// Whether the document counts as changed with this notice shown.
  dirtyFor(current: string, saved: string, notice: DiskNotice | null): boolean;
  /// Lets the features keep a text about to be replaced.
  beforeReplace(path: string, text: string | null): Promise<void>;
  saved(path: string, text: string): void;
  refreshWorkspace(): void;
  catchUpWithEditor(): void;
  /// Shows the file's new text in a rebuilt editor, the same document.
  reload(text: string): void;
  switchDocument(text: string, path: string | null): void;
}

export class OpenFile {
  /// The text the page last read from or wrote to the open document's file;
  /// the file is written over only while it still holds this.
  private diskText = "";
  /// Writes of the open document and the look at its file run one at a
  /// time, so a comparison never sees a write of the page's own half done.
  private diskWork: Promise<unknown> = Promise.resolve();
  /// Files written in this session: the first write of each keeps the disk version.
  private readonly writtenThisSession = new Set<string>();

  constructor(private readonly host: FileHost) {}

  /// A document was opened (or its file read again) with this text.
  opened(text: string): void {
    this.diskText = text;
  }

  /// Runs file work on the open document after the work queued before it.
  serial<R>(work: () => Promise<R>): Promise<R> {
    const run = this.diskWork.then(work, work);
    this.diskWork = run.catch(() => {});
    return run;
  }

  /// Writes the current Markdown to `path`; the document then carries that
  /// path. The open document's own file is written only while it holds
  /// what the page last read or wrote there, unless `overwrite` is given
  /// (the author chose to replace another program's version).
  write(path: string, overwrite: boolean): Promise<WriteOutcome> {
    const h = this.host;
    const docKey = h.state().docKey;
    // A file in another encoding is written only by `convertToUtf8`.
    if (h.state().legacyEncoding && path === h.state().docPath && !overwrite) return Promise.resolve("failed");
    if (h.state().unwritable && path === h.state().docPath) return Promise.resolve("failed");
    let asked: string;
    try {
      asked = h.markdownToSave();
    } catch (e) {
      h.services.alert(T.SaveFailed + errorText(e));
      return Promise.resolve("failed");
    }
    const ownFile = path === h.state().docPath;
    const knownThen = this.diskText;
    return this.serial(async () => {
      // Queued behind other file work: while the document is still open the
      // newest text is written (to its file, which may have been moved in the
      // meantime), else the text it had when the save was asked.
      const stillOpen = h.state().docKey === docKey;
      if (stillOpen && ownFile && h.state().docPath) path = h.state().docPath!;
      const guarded = ownFile && !overwrite;
      let text = asked;
      try {
        if (stillOpen) text = h.markdownToSave();
      } catch (e) {
        h.services.alert(T.SaveFailed + errorText(e));
        return "failed";
      }
      const edits = h.edits();
      if (guarded) {
        const disk = await compareWithDisk(h.services.fs, path, stillOpen ? this.diskText : knownThen);
        if (disk.kind === "unreadable") {
          h.services.alert(T.SaveFailed + errorText(disk.error));
          return "failed";
        }
        if (disk.kind !== "same") {
          if (h.state().docKey === docKey) this.showDiskNotice(disk.kind, path);
          return disk.kind;
        }
      }
      // The first write of a file in this session keeps the version on disk
      // first: it may come from elsewhere, and the history would not hold it.
      const before = stillOpen ? this.diskText : knownThen;
      if (guarded && !this.writtenThisSession.has(path) && before.trim() !== "" && before !== text) {
        try {
          await h.beforeReplace(path, before);
        } catch {
          // the history could not keep it: the author's save goes ahead
        }
      }
      this.writtenThisSession.add(path);
      try {
        await h.services.fs.writeTextFile(path, text);
      } catch (e) {
        h.services.alert(T.SaveFailed + errorText(e));
        return "failed";
      }
      h.saved(path, text);
      // A save that finishes after a switch belongs to a document that is no
      // longer open: the file is written, the new document is left alone.
      if (h.state().docKey === docKey) {
        // Text typed while the write was under way is not on disk: it keeps
        // the document dirty, so the next autosave or ⌘S writes it.
        const current = h.edits() === edits ? text : h.state().currentText;
        this.diskText = text;
        h.set({
          currentText: current,
          savedText: text,
          dirty: current !== text,
          docPath: path,
          diskNotice: null,
          unwritable: false,
          // what was written is UTF-8: a copy of a GB18030 or Big5 file may be edited
          legacyEncoding: null,
        });
      }
      h.refreshWorkspace();
      return "saved";
    });
  }

  private showDiskNotice(kind: DiskNotice["kind"], path: string): void {
    const h = this.host;
    const notice = { kind, fileName: fileNameOf(path) };
    const s = h.state();
    if (s.diskNotice?.kind === kind && s.diskNotice.fileName === notice.fileName) return;
    h.set({ diskNotice: notice, dirty: h.dirtyFor(s.currentText, s.savedText, notice) });
  }

  /// "另存为冲突副本": the author's version goes into a new file beside the
  /// open one, which keeps what the other program wrote; the copy becomes
  /// the open document.
  keepConflictCopy(): Promise<boolean> {
    const h = this.host;
    return this.serial(async () => {
      const { docPath, docKey } = h.state();
      if (!docPath) return false;
      let text: string;
      try {
        text = h.markdownToSave();
      } catch (e) {
        h.services.alert(T.SaveFailed + errorText(e));
        return false;
      }
      const edits = h.edits();
      let copy: string;
      try {
        copy = await writeConflictCopy(h.services.fs, docPath, text, h.now());
      } catch (e) {
        h.services.alert(T.SaveFailed + errorText(e));
        return false;
      }
      h.saved(copy, text);
      if (h.state().docKey === docKey) {
        const current = h.edits() === edits ? text : h.state().currentText;
        this.diskText = text;
        h.set({ docPath: copy, currentText: current, savedText: text, dirty: current !== text, diskNotice: null });
      }
      h.refreshWorkspace();
      return true;
    });
  }

  /// Looks at the open document's file (the window gained focus, the shell
  /// saw a change): an unchanged document is reloaded when another program
  /// changed its file; a changed one keeps the author's text and says so; a
  /// file that is gone is reported and the text stays unsaved.
  check(): Promise<void> {
    const h = this.host;
    return this.serial(async () => {
      const { docPath, docKey } = h.state();
      if (!docPath) return;
      const disk = await compareWithDisk(h.services.fs, docPath, this.diskText);
      if (h.state().docKey !== docKey || h.state().docPath !== docPath) return;
      h.catchUpWithEditor();
      const s = h.state();
      if (disk.kind === "same") {
        if (s.diskNotice) h.set({ diskNotice: null, dirty: h.dirtyFor(s.currentText, s.savedText, null) });
      } else if (disk.kind === "changed" && s.currentText === s.savedText) {
        void h.beforeReplace(docPath, s.currentText).catch(() => {});
        this.diskText = disk.text;
        h.reload(disk.text);
      } else if (disk.kind !== "unreadable") {
        this.showDiskNotice(disk.kind, docPath);
      }
    });
  }

  /// Writes a new text to a document on the author's behalf (links that
  /// follow a rename): only while the file still holds `before` and, for
  /// the open document, while the editor holds it too. The earlier text is
  /// kept in the draft history first; the open document shows the new text.
  rewrite(path: string, before: string, after: string): Promise<boolean> {
    const h = this.host;
    return this.serial(async () => {
      const open = h.state().docPath === path;
      if (open && h.state().dirty) return false;
      let disk: string;
      try {
        disk = await h.services.fs.readTextFile(path);
      } catch {
        return false;
      }
      if (disk !== before || (open && this.diskText !== disk)) return false;
      try {
        await h.beforeReplace(path, before);
        await h.services.fs.writeTextFile(path, after);
      } catch (e) {
        h.services.alert(T.SaveFailed + errorText(e));
        return false;
      }
      h.saved(path, after);
      if (h.state().docPath === path && !h.state().dirty) h.switchDocument(after, path);
      return true;
    });
  }
}
