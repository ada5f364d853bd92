/// The page shell's own messages, questions and dialog titles.

export const DiscardQuestion = "当前文档有未保存的更改，确定要放弃吗？";
export const JournalNeedsWorkspace = "日记保存在工作区的 journal 目录里。请先在「文件」页打开一个工作区文件夹。";

export const SaveFailed = "保存失败：";
export const OpenFailed = "打开失败：";
export const MoveFailed = "移动失败：";
export const CreateFailed = "新建失败：";
export const JournalFolderFailed = "创建日记目录失败：";
export const JournalCreateFailed = "创建日记失败：";
export const SaveMaterialFailed = "保存素材失败：";
export const DeleteMaterialFailed = "删除素材失败：";

/// A new document's name is already taken.
export function nameTaken(fileName: string): string {
  return "「" + fileName + "」已存在";
}

/// Why a move was refused: the target folder holds a file of that name.
export function moveTargetTaken(fileName: string): string {
  return "目标文件夹里已有同名文件「" + fileName + "」，未移动。";
}

export const SaveDialogTitle = "保存文档";
export const SaveAsDialogTitle = "另存为";
export const OpenFileDialogTitle = "打开 Markdown 文件";
export const WorkspaceDialogTitle = "选择工作区文件夹";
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
export const LeftTabs = { files: "文件", outline: "大纲", journal: "日记" } as const;
