/// Everything the author reads in the journal tab, the ignite questions,
/// the self-portrait, the month review and the export dialog.

// The journal tab
export const TodayButton = "今天";
export const TodayTip = "⌘D";
export const TodayBadge = "今天";
export const NoWorkspace1 = "日记保存在工作区的 journal 目录里。";
export const NoWorkspace2 = "请先在「文件」页打开一个工作区文件夹。";
export const NoEntries1 = "还没有日记。";
export const NoEntries2 = "点「今天」或按 ⌘D，从一句开始。";
export const OnThisDay = "往年的今天";
export const PortraitButton = "画像";
export const PortraitTip = "读最近 30 篇日记，生成 journal/self.md";
export const ExportButton = "导出";
export const ExportTip = "把自我画像和任务说明合成提示词，复制给任何智能体";
export const ReviewButton = "回看";
export const ReviewTip = "读当月日记做模式识别（结果只进评审卡，不写文件）";
export const IgniteButton = "点火";
export const IgniteTip = "开启后，空白日记的点火问题将基于近期日记生成（日记内容会发送到你设置的 AI 端点）";

// Ignite questions
export const IgniteHint = "今天从哪一句开始都行。";
export const PanelHint = "日记是写给自己的。从任何一个问题开始：";
export const Shuffle = "换一批";
export const aiLoading = (count: number) => `正在基于近 ${count} 篇日记生成问题…`;
export const aiDone = (count: number) => `基于近 ${count} 篇日记`;
export const AIQuestionsConfirm =
  "开启后，点火问题将基于你近期的日记生成，日记内容会发送到你设置的 AI 端点。仅在空白日记打开时生成。";

// Joined entries
export const omitted = (label: string, n: number) => `（${label}的 ${n} 篇因总长超出已省略）`;

// Self-portrait, month review
export const PortraitName = "自我画像";
export const portraitQuote = (n: number) => `最近 ${n} 篇日记（journal 目录）`;
export const NothingToPortray = "还没有可分析的日记。先写几篇，再来生成画像。";
export const PortraitCutOff = "连接在回答结束前中断：以上画像不完整，没有写入 self.md。";
export const portraitSaveFailed = (error: string) => `保存自我画像失败：${error}`;
export const MonthReviewName = "月度回看";
export const monthQuote = (year: number, month: number, count: number) => `${year} 年 ${month} 月日记（${count} 篇）`;
export const EmptyMonth = "这个月还没有日记，写几篇后再来回看。";
export const NoPortraitYet = "还没有自我画像，写几篇后可以生成";
export const portraitStale = (days: number) => `自我画像已 ${days} 天未更新`;

// The export dialog
export const ExportTitle = "导出给智能体";
export const CopyPrompt = "复制提示词";
export const Copied = "已复制";
export const Close = "关闭";
export const NoPortrait = "还没有自我画像。请先在日记列表里点「画像」生成。";
export const TaskLabel = "本次任务说明（AI 会把自我画像编译成与该任务匹配的提示词）";
export const TaskPlaceholder = "例如：帮我规划下个月的写作选题，结合我在意的事和当前的张力。";
export const Generate = "生成提示词";
export const Compiling = "正在编译…";
export const Regenerate = "重新生成";
export const PreviewLabel = "提示词预览（可编辑）";
export const FallbackMark = "——编译失败，已回退为直接拼接";

export const JournalTabLabel = "日记";
export const NeedsWorkspace = "日记保存在工作区的 journal 目录里。请先在「文件」页打开一个工作区文件夹。";
export const FolderFailed = "创建日记目录失败：";
export const CreateFailed = "创建日记失败：";
