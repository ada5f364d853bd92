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
