/// The prompt library: the eight shipped prompts and the author's own, in
/// library order. The first five stand on the floating toolbar.

export interface PromptRecord {
  id: string;
  name: string;
  template: string;
  builtin: boolean;
  systemPrompt?: string;
}

export const LIBRARY_KEY = "quillbox.promptLibrary";
/// An older store of the author's own prompts, read once to build the library.
export const LEGACY_CUSTOM_KEY = "quillbox.customPrompts";
/// How many prompts the floating toolbar shows.
export const TOOLBAR_PROMPTS = 5;
/// The one prompt whose answers may be inserted into the document.
export const WRITE_PROMPT_ID = "builtin-write";

const RESEARCH_TEMPLATE = `我需要为文章做一项调查研究。

调研主题：

{{selection}}

---

文章背景（可能截断）：

{{document}}

---

请输出一份调研简报：
1. **背景速览**：理解这个主题最重要的上下文（3-5 条）
2. **关键事实**：与主题直接相关的信息，逐条标注【事实】/【推断】/【待核实】
3. **信息缺口**：要写出有判断力的分析，目前还缺哪些关键信息
4. **核实清单**：每个缺口对应的具体一手核实渠道（财报、招股书、官网公告、访谈等）`;

const EVIDENCE_TEMPLATE = `以下是我文章中的一段选文：

{{selection}}

---

全文背景（可能截断）：

{{document}}

---

诘问：这段论述的核心主张是什么？每一个主张的证据在哪里？指出哪些主张目前是断言而非论证。`;

const OPPONENT_TEMPLATE = `以下是我文章中的一段选文：

{{selection}}

---

全文背景（可能截断）：

{{document}}

---

诘问：扮演这段文字最聪明、最不留情面的反对者，给出最强的三条反驳。`;

const INSIGHT_TEMPLATE = `以下是我文章中的一段选文：

{{selection}}

---

全文背景（可能截断）：

{{document}}

---

诘问：这段文字表达的观点，哪些是这个领域的行业共识（人尽皆知），哪些才可能是作者真正的独到判断？对共识部分，指出需要补充什么才能升级为洞察。`;

const CLICHE_TEMPLATE = `以下是我文章中的一段选文：

{{selection}}

---

全文背景（可能截断）：

{{document}}

---

诘问：找出这段文字里的陈词滥调、AI 腔表达和空洞的流行词，逐一指出并说明为什么它削弱了文章。`;

const STRUCTURE_TEMPLATE = `以下是我文章中的一段选文（可能即全文）：

{{selection}}

---

全文背景（可能截断）：

{{document}}

---

诘问：分析这段（或这篇）文字的论证结构：论点链是什么？哪里有跳跃、哪里有缺失的环节？`;

const WRITE_TEMPLATE = `以下是我文章中的一段选文（可能包含续写/扩写的方向要求）：

{{selection}}

---

全文背景（可能压缩）：

{{document}}

---

任务：按照选文中的要求续写/扩写；若选文本身不含方向，按自然延续处理。输出可直接放进文章的段落——只要段落本身，不要解释、不要评论、不要前后缀。`;

const JOURNAL_PROBE_TEMPLATE = `以下是我日记中的一段：

{{selection}}

---

日记全文背景：

{{document}}

---

请对这段日记追问（若上面未给出选段，以文档最后一个自然段为追问对象）。只输出 1-3 个问题，不要任何其他内容。`;

const RESEARCH_SYSTEM =
  "你是一位严谨的行业研究员，服务于一位写 AI+商业深度分析的中文作者。基于你的知识输出调研简报，严格遵守三条纪律：（1）每条信息明确标注【事实】（你有把握的公开事实）、【推断】（你的分析判断）或【待核实】（你不确定或可能过时的）； （2）绝不编造具体数字、日期、人名引语和出处，不确定就标【待核实】；（3）对每个【待核实】的关键点，给出具体的一手核实渠道（财报、招股书、官网公告、监管文件、访谈等）。用中文回答，使用 Markdown 组织你的回答。";

const WRITE_SYSTEM =
  "你是一位中文深度写作者的续写助手。你的任务不是替他思考，而是把他已经表达的判断铺展开。严守：延续作者的声口、用词习惯与论证节奏；只写作者选定文本要求的范围，不擅自拔高、不添加作者没有的观点；不用『首先/其次/总而言之』式八股；不写空话。";

const JOURNAL_PROBE_SYSTEM =
  "你是一位日记追问者，服务对象是一位用日记向自己沉淀的中文作者。你的唯一职责是提问：基于作者选出的段落，提出 1-3 个具体、锋利但不刻薄的问题，帮助作者把『于己而言重要的东西』说透。纪律：问题必须扎进选段的具体细节（具体的人、事、原话），禁止泛泛的『你怎么看』；禁止总结、建议、润色、评价作者的表达；除问题本身外不输出任何内容。用中文提问。";

const BUILTINS: readonly PromptRecord[] = [
  { id: "builtin-research", name: "调查研究", template: RESEARCH_TEMPLATE, builtin: true, systemPrompt: RESEARCH_SYSTEM },
  { id: "builtin-evidence", name: "证据检查", template: EVIDENCE_TEMPLATE, builtin: true },
  { id: "builtin-opponent", name: "反方辩手", template: OPPONENT_TEMPLATE, builtin: true },
  { id: "builtin-insight", name: "洞察还是共识", template: INSIGHT_TEMPLATE, builtin: true },
  { id: "builtin-cliche", name: "陈词滥调检测", template: CLICHE_TEMPLATE, builtin: true },
  { id: "builtin-structure", name: "结构诊断", template: STRUCTURE_TEMPLATE, builtin: true },
  { id: "builtin-write", name: "写作", template: WRITE_TEMPLATE, builtin: true, systemPrompt: WRITE_SYSTEM },
  { id: "builtin-journal-probe", name: "日记追问", template: JOURNAL_PROBE_TEMPLATE, builtin: true, systemPrompt: JOURNAL_PROBE_SYSTEM },
];

/// A fresh copy of the eight shipped prompts, in library order.
export function builtinPrompts(): PromptRecord[] {
  return BUILTINS.map((p) => ({ ...p }));
}

export interface LibraryStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function storeOf(storage?: LibraryStore): LibraryStore {
  return storage ?? globalThis.localStorage;
}

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/// A record with a non-empty id, name and template, in its stored form.
function validRecord(value: unknown): PromptRecord | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  const id = text(v.id);
  const name = text(v.name);
  const template = text(v.template);
  if (!id || !name || !template) return null;
  const record: PromptRecord = { id, name, template, builtin: v.builtin === true };
  const systemPrompt = text(v.systemPrompt);
  if (systemPrompt) record.systemPrompt = systemPrompt;
  return record;
}

function readArray(storage: LibraryStore, key: string): unknown[] | null {
  try {
    const raw = storage.getItem(key);
    if (raw == null) return null;
    const parsed = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/// The library in order. Shipped prompts missing from a stored library are
/// appended; without a stored library it is built from the shipped prompts
/// and the older store of the author's own.
export function loadPromptLibrary(storage?: LibraryStore): PromptRecord[] {
  const store = storeOf(storage);
  const stored = readArray(store, LIBRARY_KEY);
  if (stored) {
    const kept = stored.map(validRecord).filter((r): r is PromptRecord => r !== null);
    const ids = new Set(kept.map((r) => r.id));
    const missing = builtinPrompts().filter((p) => !ids.has(p.id));
    if (missing.length === 0) return kept;
    const library = [...kept, ...missing];
    savePromptLibrary(library, store);
    return library;
  }
  const custom = (readArray(store, LEGACY_CUSTOM_KEY) ?? [])
    .map(validRecord)
    .filter((r): r is PromptRecord => r !== null)
    .map((r) => ({ ...r, builtin: false }));
  const library = [...builtinPrompts(), ...custom];
  savePromptLibrary(library, store);
  return library;
}

/// Stores the library; `systemPrompt` only when it is not empty.
export function savePromptLibrary(records: PromptRecord[], storage?: LibraryStore): void {
  const stored = records.map(({ id, name, template, builtin, systemPrompt }) =>
    systemPrompt ? { id, name, template, builtin, systemPrompt } : { id, name, template, builtin },
  );
  storeOf(storage).setItem(LIBRARY_KEY, JSON.stringify(stored));
}
