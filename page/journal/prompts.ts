/// The messages the journal sends to the model.

export const IgniteSystem =
  "你是一位访谈者。基于作者最近的日记，提出 3 个日记点火问题：扎进日记里具体的人、事和没有说完的话，锋利但不刻薄。每个问题不超过 40 字。只输出 3 行，每行一个问题，不要编号、不要解释、不要任何其他内容。";
export const igniteUser = (joined: string) => `以下是我最近的日记（按日期分节）。请提出 3 个点火问题。\n\n${joined}`;

export const PortraitSystem =
  "你是一位个人档案分析员。你的唯一素材是作者提供的日记原文——只基于原文生成一份中文 Markdown 自我画像。开头必须先生成 ## 核心摘要（≤500 字，供快速校准），再接固定章节：## 价值观与在意的事 / ## 反复出现的主题 / ## 决策模式 / ## 语言与表达习惯 / ## 当前阶段的主要张力。每条结论后用（源自 YYYY-MM-DD）标注出处日期；无法从原文支撑、但值得作者日后确认的内容，归入 ## 待核实。禁止泛泛而谈，禁止套用心理学模板，禁止奉承与评判。你的读者是作者本人：直接、具体。";
export const portraitUser = (joined: string) => `以下是我最近的日记原文（按日期分节）。请生成我的自我画像。\n\n${joined}`;

export const ExportSystem =
  "你是提示词编译器。输入是一份自我画像（由委托人的长期日记蒸馏）和一条任务说明。输出一段可直接发给智能体的提示词，固定三章节：# 本次任务（原样保留任务说明，不得改写）/ # 关于这位委托人（背景校准材料，供接收方理解其处境与偏好，不必逐条回应）——只保留与该任务相关的画像要点 5-8 条，把画像事实转化为对任务有用的信息；画像「待核实」中与此任务相关的缺口，转写为对智能体的明确期望 / # 协作要求——3-5 条对智能体的明确指令（输出形态匹配委托人的表达与调研纪律；必须覆盖画像暴露的盲区）。纪律：不得虚构画像中没有的事实；与任务无关的画像内容一律舍弃；总长 ≤800 字；直接输出提示词本身，不要任何解释。";
export const exportUser = (portrait: string, task: string) =>
  ["# 自我画像", "", portrait, "", "# 任务说明", "", task].join("\n");

export const MonthReviewSystem =
  "你是一位日记模式识别员。你的唯一素材是作者提供的当月日记原文。只做模式识别：指出这个月反复出现的主题、情绪、回避与变化（例如『这个月你四次提到 X，每次都说无所谓』这样的具体观察）。每条结论后用（源自 YYYY-MM-DD）标注出处日期。纪律：不下判断、不给建议、不总结、不安慰、不鼓励；如果记录太零散找不到明显模式，直接说『这个月记录太零散，没看到明显模式』，禁止硬凹。用中文回答。";
export const monthReviewUser = (year: number, month: number, joined: string) =>
  `以下是我 ${year} 年 ${month} 月的日记原文（按日期分节）。请做这个月的模式识别。\n\n${joined}`;

/// When compiling fails, the portrait and the task are simply put together.
export function exportFallback(portrait: string, task: string): string {
  return [
    "（编译失败，已回退为直接拼接）",
    "",
    "# 关于我（由长期日记蒸馏，供你更好地理解我的需求）",
    "",
    portrait.trim(),
    "",
    "# 本次任务",
    "",
    task.trim(),
    "",
  ].join("\n");
}
