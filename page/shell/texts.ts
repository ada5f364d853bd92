/// The page shell's own messages, questions and dialog titles.

export const DiscardQuestion = "当前文档有未保存的更改，确定要放弃吗？";

export const SaveFailed = "保存失败：";
export const OpenFailed = "打开失败：";

export const SaveDialogTitle = "保存文档";
export const SaveAsDialogTitle = "另存为";
export const OpenFileDialogTitle = "打开 Markdown 文件";
export const UntitledFileName = "未命名.md";
export const UntitledTitle = "未命名";

export const AppName = "墨笺Quillbox";
export const TreeShown = "收起侧栏";
export const TreeHidden = "展开侧栏";
export const TreeToggleTip = "显示/隐藏左栏 (⌘⇧B)";
export const PanelShown = "收起评审";
export const PanelHidden = "展开评审";
export const PanelToggleTip = "折叠/展开评审栏";
export const DirtyTip = "有未保存的更改";
export const FilesTab = "文件";

/// The open document's file was changed by another program: the author's
/// text was not written over it.
export function diskChangedNotice(fileName: string): string {
  return "「" + fileName + "」已被其他程序修改。你的更改没有写入，磁盘上的版本保持原样。";
}
export const KeepConflictCopyLabel = "另存为冲突副本";
export const OverwriteDiskLabel = "用我的版本覆盖";

/// The open document's file was deleted or moved away by another program.
export function diskMissingNotice(fileName: string): string {
  return "「" + fileName + "」已被删除或移走。你的文字还在编辑器里，尚未保存，请另存到别处。";
}
export const SaveElsewhereLabel = "另存为…";

/// The open document's file is in an older Chinese encoding: shown, not
/// changed, until the author converts it.
export function legacyEncodingNotice(fileName: string, encoding: string): string {
  return "「" + fileName + "」是 " + encoding + " 编码的文件，以只读方式打开。转换为 UTF-8 后即可编辑，原文件的内容会保存在历史版本中。";
}
export const ConvertToUtf8Label = "转换为 UTF-8";

/// The open document's file may not be written: it is shown, not changed.
export function readOnlyFileNotice(fileName: string): string {
  return "「" + fileName + "」是只读文件，以只读方式打开。要修改，请另存为一个新文件。";
}

/// Leaving a document whose file was changed by another program.
export function diskChangedOnLeave(fileName: string): string {
  return (
    "「" + fileName + "」已被其他程序修改，你的更改还没有保存。\n" +
    "按“确定”把你的版本另存为冲突副本后继续，磁盘上的版本保持原样；按“取消”留在当前文档。"
  );
}

/// Leaving a document whose file is gone.
export function saveFailedOnLeave(fileName: string): string {
  return "「" + fileName + "」没有保存成功（文件可能已变为只读）。要把当前的文字另存到别处吗？选「取消」可以放弃这些更改。";
}

export function diskMissingOnLeave(fileName: string): string {
  return "「" + fileName + "」已被删除或移走，当前文档有未保存的更改，确定要放弃吗？";
}

/// Shown once when the workspace has more folders than the system lets the
/// program follow.
export const WatchLimited = "这个工作区的文件夹太多，超出了系统允许监视的数量：其他程序对文件的改动，将在窗口重新获得焦点时显示。";
export const DismissLabel = "知道了";
