/// The intent classifier: one short, non-streaming request that tells
/// whether an undecided paragraph asks a question ("answer"), makes a claim
/// that wants evidence ("materials"), or neither. It never fails: every
/// failure reads as "none".

import { http } from "../../platform";
import type { ChatTransport } from "../chat";
import type { AISettings } from "../settings";
import type { CopilotKind } from "./store";

export type Intent = CopilotKind | "none";

export const CLASSIFIER_SYSTEM =
  '你是意图分类器。判断这段中文写作段落作者最可能需要什么，只输出 JSON：{"intent":"answer"}（在提问求答案）、{"intent":"materials"}（做了论断，需要相关证据素材）或 {"intent":"none"}（都不需要）。不要输出任何其他内容。';

const INTENT = /"intent"\s*:\s*"(answer|materials|none)"/;

/// The intent written anywhere in the model's text, e.g. inside a code fence.
export function intentIn(text: string): Intent {
  const m = INTENT.exec(text);
  return m ? (m[1] as Intent) : "none";
}

/// The answer's text: the `content` of the first choice's `message`.
export function answerText(json: unknown): string {
  const choices = (json as { choices?: unknown } | null)?.choices;
  const first = Array.isArray(choices) ? choices[0] : null;
  const content = (first as { message?: { content?: unknown } } | null)?.message?.content;
  return typeof content === "string" ? content : "";
}

export async function classifyIntent(settings: AISettings, paragraph: string, transport: ChatTransport = http): Promise<Intent> {
  try {
    const response = await transport(settings.baseUrl, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${settings.apiKey}` },
      body: JSON.stringify({
        model: settings.model,
        messages: [
          { role: "system", content: CLASSIFIER_SYSTEM },
          { role: "user", content: paragraph },
        ],
        temperature: 0,
        max_tokens: 50,
        stream: false,
      }),
    });
    if (!response.ok) {
      response.body?.cancel().catch(() => {});
      return "none";
    }
    return intentIn(answerText(JSON.parse(await response.text())));
  } catch {
    return "none";
  }
}
