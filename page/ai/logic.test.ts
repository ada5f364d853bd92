import { describe, expect, it } from "vitest";
import { canSubmit, draftOf, emptyDraft, movePrompt, removePrompt, submitDraft } from "./library-edit";
import { filterPrompts, paletteKey } from "./palette";
import { builtinPrompts, type PromptRecord } from "./prompts";

const P = (id: string, name: string, extra: Partial<PromptRecord> = {}): PromptRecord => ({ id, name, template: "t", builtin: false, ...extra });

describe("palette filter", () => {
  const prompts = [P("a", "Reader 视角"), P("b", "反方辩手"), P("c", "GPT 腔检测")];
  it.each([
    ["", ["a", "b", "c"]],
    ["   ", ["a", "b", "c"]],
    ["READER", ["a"]],
    [" gpt ", ["c"]],
    ["辩", ["b"]],
    ["没有", []],
  ])("%j", (query, want) => {
    expect(filterPrompts(prompts, query).map((p) => p.id)).toEqual(want);
  });
});

describe("palette keys", () => {
  it.each([
    ["ArrowDown", 0, 3, { kind: "move", active: 1 }],
    ["ArrowDown", 2, 3, { kind: "move", active: 2 }], // stays on the last
    ["ArrowUp", 0, 3, { kind: "move", active: 0 }], // stays on the first
    ["ArrowUp", 2, 3, { kind: "move", active: 1 }],
    ["ArrowDown", 0, 0, { kind: "move", active: 0 }],
    ["Enter", 1, 3, { kind: "pick", index: 1 }],
    ["Enter", 0, 0, null], // nothing matches: nothing happens
    ["Escape", 1, 3, { kind: "close" }],
    ["a", 0, 3, null],
  ] as const)("%s at %i of %i", (key, active, count, want) => {
    expect(paletteKey(key, active, count)).toEqual(want);
  });
});

describe("library editing", () => {
  const list = [P("a", "甲"), P("b", "乙", { builtin: true, systemPrompt: "人格" }), P("c", "丙")];
  const ids = (l: PromptRecord[]) => l.map((p) => p.id);

  it("moves swap with the neighbour and stop at the ends", () => {
    expect(ids(movePrompt(list, 0, 1))).toEqual(["b", "a", "c"]);
    expect(ids(movePrompt(list, 2, -1))).toEqual(["a", "c", "b"]);
    expect(ids(movePrompt(list, 0, -1))).toEqual(["a", "b", "c"]);
    expect(ids(movePrompt(list, 2, 1))).toEqual(["a", "b", "c"]);
    expect(ids(removePrompt(list, "b"))).toEqual(["a", "c"]);
  });

  it.each([
    { name: "blank name", draft: { ...emptyDraft(), name: " ", template: "t" }, ok: false },
    { name: "blank template", draft: { ...emptyDraft(), name: "n", template: "\n" }, ok: false },
    { name: "both", draft: { ...emptyDraft(), name: "n", template: "t" }, ok: true },
  ])("submit needs a name and a template: $name", ({ draft, ok }) => {
    expect(canSubmit(draft)).toBe(ok);
    if (!ok) expect(submitDraft(list, draft)).toEqual(list);
  });

  it("adds a custom prompt with trimmed fields", () => {
    const added = submitDraft(list, { name: " 读者视角 ", systemPrompt: "  ", template: " {{selection}} ", editing: null }, 1700000000000);
    expect(added.at(-1)).toEqual({ id: "custom-1700000000000", name: "读者视角", template: "{{selection}}", builtin: false });
    const withPersona = submitDraft(list, { name: "n", systemPrompt: " 刻薄 ", template: "t", editing: null }, 5);
    expect(withPersona.at(-1)?.systemPrompt).toBe("刻薄");
  });

  it("saving an edit keeps id, flag and place; an emptied system prompt is removed", () => {
    const draft = { ...draftOf(list[1]), name: " 新名 ", systemPrompt: "", template: " 新模板 " };
    const edited = submitDraft(list, draft);
    expect(edited[1]).toEqual({ id: "b", name: "新名", template: "新模板", builtin: true });
    expect("systemPrompt" in edited[1]).toBe(false);
    expect(ids(edited)).toEqual(["a", "b", "c"]);
  });

  it("an edited built-in stays built-in", () => {
    const builtins = builtinPrompts();
    const edited = submitDraft(builtins, { ...draftOf(builtins[0]), name: "调研" });
    expect(edited[0]).toMatchObject({ id: "builtin-research", name: "调研", builtin: true });
  });
});
