/// Every text the links feature shows.

export const NoHeadings = "当前文档还没有标题。";
export const NoHeadingsHow = "用 # 号创建标题后，大纲会出现在这里。";
export const BacklinksTitle = "反向链接";

export const GraphTitle = "关系图谱";
export const GraphClose = "关闭";
export const GraphLoading = "正在构建图谱…";
export const GraphEmpty = "工作区里还没有文档，先写几篇，再用 [[双链]] 把它们连起来。";

export function graphCounts(nodes: number, edges: number): string {
  return `${nodes} 个文档 · ${edges} 条链接`;
}

export function graphTruncated(limit: number): string {
  return `文档太多，图谱暂只显示前 ${limit} 个节点`;
}

export function createMissingQuestion(name: string): string {
  return `未找到《${name}》，在工作区新建该文档？`;
}

/// Asked after a rename, when other documents link to the old name.
export function relinkQuestion(documents: number, links: number): string {
  return `更新 ${documents} 篇文档中的 ${links} 处链接？`;
}

/// Some documents changed elsewhere while asked, or are being edited, and were left as they are.
export function relinkSkipped(names: readonly string[]): string {
  return "这些文档刚被改动，链接未更新：" + names.join("、");
}

export const OutlineTab = "大纲";
