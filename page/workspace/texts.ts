/// The file tree's own texts.

export const NoWorkspaceTitle = "工作区";
export const OpenLabel = "打开";
export const OpenTip = "打开文件夹";
export const RefreshLabel = "刷新";
export const RefreshTip = "刷新文件列表";
export const GraphLabel = "图谱";
export const GraphTip = "双链关系图谱";
export const EmptyLine = "还没有工作区文件夹。";
export const EmptyButton = "打开文件夹";
export const EmptyHint = "打开后，⌘N 可直接在其中新建文档";
export const NewInputPlaceholder = "新文档名.md";
export const NoDocumentsHint = "文件夹里还没有文档，按 ⌘N 新建";
export const DropHint = "（拖入文件可移动到此）";

/// The drag data type that carries a dragged file's path between rows.
export const FileDragType = "application/x-quillbox-file";

/// A typed name that would make a hidden file.
export function hiddenNameRefused(fileName: string): string {
  return "「" + fileName + "」以“.”开头，会成为隐藏文件，不会出现在文件列表里。请换一个名字。";
}

/// The folder context menu's item; the title bar's export button shows the same.
export const ExportFolderLabel = "导出…";

export const WorkspaceDialogTitle = "选择工作区文件夹";
export const MoveFailed = "移动失败：";
export const CreateFailed = "新建失败：";
export const RenameFailed = "重命名失败：";

/// A new document's name is already taken.
export function nameTaken(fileName: string): string {
  return "「" + fileName + "」已存在";
}

/// Why a move was refused: the target folder holds a file of that name.
export function moveTargetTaken(fileName: string): string {
  return "目标文件夹里已有同名文件「" + fileName + "」，未移动。";
}
