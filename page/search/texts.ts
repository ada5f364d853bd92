/// Every text the workspace search shows.

export const Placeholder = "在工作区中搜索（支持文件名拼音）";
export const NoWorkspace = "请先打开一个工作区文件夹";
export const Searching = "正在搜索…";
export const NothingFound = "没有找到匹配的内容";
export const NameMatch = "文件名匹配";
export const SearchFailed = "搜索失败：";
export const summary = (hits: number, files: number): string => `${hits} 处，${files} 个文件`;
export const truncated = (hits: number): string => `只列出前 ${hits} 处`;
export const moreInFile = (n: number): string => `另有 ${n} 处未列出`;
export const lineLabel = (line: number): string => `${line} 行`;
export const ReplaceToggle = "替换…";
export const ReplacePlaceholder = "替换为";
export const IncludeJournal = "包括 journal/ 中的日记";
export const Previewing = "正在查找要替换的地方…";
export const NothingToReplace = "没有可替换的地方";
export const ReplaceAll = "全部替换";
export const Undo = "撤销";
export const Replacing = "正在替换…";
export const InEditor = "已打开，在编辑器中替换";
export const plan = (docs: number, places: number): string => `将在 ${docs} 篇文档中替换 ${places} 处`;
export const replaced = (docs: number, places: number): string => `已在 ${docs} 篇文档中替换 ${places} 处`;
export const changedOnDisk = (names: string): string => `未替换（读取后已被其他程序改动）：${names}`;
export const replaceFailed = (name: string, error: string): string => `替换失败：${name}：${error}`;
export const undone = (docs: number): string => `已撤销，${docs} 篇文档已恢复`;
export const changedSince = (names: string): string => `未恢复（替换后又有改动）：${names}`;
