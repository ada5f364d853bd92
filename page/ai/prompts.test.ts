import { describe, expect, it } from "vitest";
import { LEGACY_CUSTOM_KEY, LIBRARY_KEY, builtinPrompts, loadPromptLibrary, savePromptLibrary, type PromptRecord } from "./prompts";

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
}

const BUILTIN_IDS = [
  "builtin-research",
  "builtin-evidence",
  "builtin-opponent",
  "builtin-insight",
  "builtin-cliche",
  "builtin-structure",
  "builtin-write",
  "builtin-journal-probe",
];
const ids = (records: PromptRecord[]) => records.map((r) => r.id);
const mine = (id: string, extra: object = {}) => ({ id, name: id + "名", template: "{{selection}}", ...extra });

describe("built-in prompts", () => {
  it("ships eight prompts in library order with their names", () => {
    const prompts = builtinPrompts();
    expect(prompts.map((p) => [p.id, p.name, p.builtin])).toEqual(
      BUILTIN_IDS.map((id, i) => [id, ["调查研究", "证据检查", "反方辩手", "洞察还是共识", "陈词滥调检测", "结构诊断", "写作", "日记追问"][i], true]),
    );
    expect(prompts.filter((p) => p.systemPrompt).map((p) => p.id)).toEqual(["builtin-research", "builtin-write", "builtin-journal-probe"]);
  });

  it("templates carry both placeholders and no trailing line break", () => {
    for (const p of builtinPrompts()) {
      expect(p.template, p.id).toContain("{{selection}}");
      expect(p.template, p.id).toContain("{{document}}");
      expect(p.template.endsWith("\n"), p.id).toBe(false);
    }
    const evidence = builtinPrompts()[1].template;
    expect(evidence).toBe(
      "以下是我文章中的一段选文：\n\n{{selection}}\n\n---\n\n全文背景（可能截断）：\n\n{{document}}\n\n---\n\n诘问：这段论述的核心主张是什么？每一个主张的证据在哪里？指出哪些主张目前是断言而非论证。",
    );
  });
});

describe("loadPromptLibrary", () => {
  const cases: { name: string; stored: Record<string, string>; want: string[]; writes: boolean }[] = [
    { name: "a fresh installation", stored: {}, want: BUILTIN_IDS, writes: true },
    {
      name: "only the older store: built-ins first, then the author's own",
      stored: { [LEGACY_CUSTOM_KEY]: JSON.stringify([mine("c1", { builtin: true }), { id: "bad", name: "", template: "x" }, mine("c2")]) },
      want: [...BUILTIN_IDS, "c1", "c2"],
      writes: true,
    },
    { name: "an unreadable older store", stored: { [LEGACY_CUSTOM_KEY]: "{{" }, want: BUILTIN_IDS, writes: true },
    {
      name: "an unreadable library falls back to the older store",
      stored: { [LIBRARY_KEY]: '{"not":"array"}', [LEGACY_CUSTOM_KEY]: JSON.stringify([mine("c1")]) },
      want: [...BUILTIN_IDS, "c1"],
      writes: true,
    },
    {
      name: "a library lacking newer built-ins gets them appended in built-in order",
      stored: { [LIBRARY_KEY]: JSON.stringify([mine("c1"), ...builtinPrompts().slice(0, 5), mine("c2")]) },
      want: ["c1", ...BUILTIN_IDS.slice(0, 5), "c2", ...BUILTIN_IDS.slice(5)],
      writes: true,
    },
    {
      name: "a complete library is returned as stored, invalid records dropped",
      stored: { [LIBRARY_KEY]: JSON.stringify([...builtinPrompts().reverse(), null, 5, { id: "x", name: "无模板" }, mine("c1")]) },
      want: [...BUILTIN_IDS].reverse().concat("c1"),
      writes: false,
    },
  ];

  it.each(cases)("$name", ({ stored, want, writes }) => {
    const storage = memoryStorage(stored);
    const before = storage.data.get(LIBRARY_KEY);
    const library = loadPromptLibrary(storage);
    expect(ids(library)).toEqual(want);
    if (writes) expect(JSON.parse(storage.data.get(LIBRARY_KEY)!).map((r: PromptRecord) => r.id)).toEqual(want);
    else expect(storage.data.get(LIBRARY_KEY)).toBe(before);
  });

  it("marks the older store's prompts as not built-in", () => {
    const storage = memoryStorage({ [LEGACY_CUSTOM_KEY]: JSON.stringify([mine("c1", { builtin: true, systemPrompt: "人格" })]) });
    expect(loadPromptLibrary(storage).at(-1)).toEqual({ id: "c1", name: "c1名", template: "{{selection}}", builtin: false, systemPrompt: "人格" });
  });

  it("keeps an edited built-in and brings back a deleted one unedited at the end", () => {
    const edited = builtinPrompts().map((p) => (p.id === "builtin-opponent" ? { ...p, name: "魔鬼代言人", systemPrompt: "" } : p));
    const withoutWrite = edited.filter((p) => p.id !== "builtin-write");
    const storage = memoryStorage();
    savePromptLibrary(withoutWrite, storage);
    const library = loadPromptLibrary(storage);
    expect(library.find((p) => p.id === "builtin-opponent")?.name).toBe("魔鬼代言人");
    expect(library.at(-1)).toEqual(builtinPrompts().find((p) => p.id === "builtin-write"));
  });
});

describe("savePromptLibrary", () => {
  it("stores systemPrompt only when it is not empty", () => {
    const storage = memoryStorage();
    savePromptLibrary(
      [
        { id: "a", name: "甲", template: "t", builtin: false, systemPrompt: "" },
        { id: "b", name: "乙", template: "t", builtin: true, systemPrompt: "人格" },
      ],
      storage,
    );
    expect(storage.data.get(LIBRARY_KEY)).toBe(
      JSON.stringify([
        { id: "a", name: "甲", template: "t", builtin: false },
        { id: "b", name: "乙", template: "t", builtin: true, systemPrompt: "人格" },
      ]),
    );
  });
});
