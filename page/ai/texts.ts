/// The review, palette, toolbar and settings-tab texts the author sees.

export const TabReviews = "评审";


export const EmptyReviews1 = "选中正文中的段落，选择一种评审。";
export const EmptyReviews2 = "AI 的批评只会出现在这里。";

export const Expand = "展开";
export const Collapse = "收起";
export const Streaming = "生成中…";
export const Failed = "失败";
export const RequestFailed = "请求失败";
export const FullScreen = "全屏阅读";
export const Reasoning = "思考过程";
export const Copy = "复制";
export const Close = "关闭";
export const Insert = "插入正文";
export const InsertTip = "把这段文字插入到正文光标位置";
export const Inserted = "已插入";
export const InsertedTip = "已插入到正文";
export const Save = "保存";
export const SaveTip = "保存到文章同级目录";
export const Saved = "已保存";
export const Retry = "重新评审";
export const Delete = "删除";

export const QuoteCut = "选文超过 10 万字，只有前 10 万字送去了评审。";

export const materialsBadge = (n: number) => `素材×${n}`;
export const materialsBadgeTip = (n: number) => `本次评审携带了 ${n} 条素材作为证据`;
export const savedTip = (path: string) => `已保存：${path}`;

export const More = "更多…";
export const MoreTip = "更多诘问 (⌘J)";
export const PaletteSearch = "搜索诘问…";
export const PaletteEmpty = "没有匹配的诘问";
export const BuiltinTag = "内置";

export const AITab = {
  baseUrl: "API Base URL（完整 chat completions 端点）",
  baseUrlHint: "只填到域名或 /v1 时，保存会自动补全 /chat/completions",
  apiKey: "API Key",
  model: "默认模型（可输入自定义模型名）",
  keyUnreadable: (reason: string) =>
    `无法从系统钥匙串读取已保存的 API Key（${reason}）。请检查系统钥匙串是否已解锁；保存其他设置不会删除已存的 Key，要更换时直接填写新 Key。`,
};

export const Library = {
  hintBefore: "选中文字后，浮动工具条按此顺序展示前 5 个工具，其余进 ⌘J 面板。 模板支持 ",
  hintSelection: "（选中段落）和 ",
  hintAfter:
    "（全文，10 万字符内全量注入，超长自动结构化压缩）占位符；系统提示留空时使用默认编辑人格。 发起评审时会自动携带当前文章素材库的全部素材，按信任分级供模型采信 （一手资料 > 官方发布 > 媒体报道 > 二手转述 > 传闻）。",
  up: "↑",
  upTip: "上移",
  down: "↓",
  downTip: "下移",
  persona: "自定义人格",
  edit: "编辑",
  delete: "删除",
  empty: "评审库为空，新增一条或恢复默认。",
  namePlaceholder: "工具名称，如：读者视角",
  systemPlaceholder: "系统提示（可选）：定义这个工具的 AI 人格，如「你是一位刻薄的书评人…」。留空使用默认编辑人格。",
  templatePlaceholder: "指令模板… 可包含 {{selection}} 与 {{document}}",
  add: "新增工具",
  saveEdit: "保存修改",
  cancelEdit: "取消编辑",
  restore: "恢复默认诘问库",
  restoreQuestion: "恢复默认诘问库？你的自定义诘问和排序都会被覆盖。",
};
