/// Export's own texts.

export { ExportFolderLabel as ExportLabel } from "../workspace/texts";
export const ExportTip = "导出当前文档，或把文件夹导出为一本书";
export const DialogTitle = "导出";
export const FormatLegend = "格式";
export const ExportButton = "导出";
export const CancelButton = "取消";
export const SaveDialogTitle = "导出到";
export const WorkingLine = "正在导出…";
export const NothingToExport = "没有可导出的文档。";

export function bookLine(title: string, chapters: number): string {
  return `把「${title}」导出为一本书：${chapters} 章`;
}

export function documentLine(title: string): string {
  return `导出「${title}」`;
}

export function progressLine(done: number, total: number): string {
  return `正在排版第 ${done} / ${total} 章`;
}

export function replaceQuestion(fileName: string): string {
  return `「${fileName}」已存在，要替换它吗？`;
}

export function doneLine(path: string): string {
  return `已导出到 ${path}`;
}

export function failedLine(reason: string): string {
  return `导出失败：${reason}`;
}
