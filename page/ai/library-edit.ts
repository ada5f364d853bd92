/// Editing a working copy of the prompt library in the settings tab. Every
/// operation returns a new list; the panel's "保存" stores it.

import { builtinPrompts, type PromptRecord } from "./prompts";

export interface PromptDraft {
  name: string;
  systemPrompt: string;
  template: string;
  /// The id of the prompt being edited, or null while adding.
  editing: string | null;
}

export const emptyDraft = (): PromptDraft => ({ name: "", systemPrompt: "", template: "", editing: null });

export function canSubmit(draft: PromptDraft): boolean {
  return draft.name.trim() !== "" && draft.template.trim() !== "";
}

/// Swaps the prompt at `index` with its neighbour (`by` is -1 or 1).
export function movePrompt(list: readonly PromptRecord[], index: number, by: -1 | 1): PromptRecord[] {
  const next = [...list];
  const other = index + by;
  if (index < 0 || other < 0 || other >= next.length) return next;
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

export function removePrompt(list: readonly PromptRecord[], id: string): PromptRecord[] {
  return list.filter((p) => p.id !== id);
}

export function draftOf(prompt: PromptRecord): PromptDraft {
  return { name: prompt.name, systemPrompt: prompt.systemPrompt ?? "", template: prompt.template, editing: prompt.id };
}

/// "新增工具" or "保存修改", depending on the draft.
export function submitDraft(list: readonly PromptRecord[], draft: PromptDraft, now = Date.now()): PromptRecord[] {
  if (!canSubmit(draft)) return [...list];
  const name = draft.name.trim();
  const template = draft.template.trim();
  const systemPrompt = draft.systemPrompt.trim();
  if (draft.editing === null) {
    const added: PromptRecord = { id: `custom-${now}`, name, template, builtin: false };
    if (systemPrompt) added.systemPrompt = systemPrompt;
    return [...list, added];
  }
  return list.map((p) => {
    if (p.id !== draft.editing) return p;
    const { systemPrompt: _old, ...rest } = p;
    return systemPrompt ? { ...rest, name, template, systemPrompt } : { ...rest, name, template };
  });
}

export function restoredLibrary(): PromptRecord[] {
  return builtinPrompts();
}
