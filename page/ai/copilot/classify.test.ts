import { describe, expect, it } from "vitest";
import type { ChatTransport } from "../chat";
import { CLASSIFIER_SYSTEM, classifyIntent, intentIn } from "./classify";

const SETTINGS = { baseUrl: "https://x.test/v1/chat/completions", apiKey: "sk-1", model: "glm-5.3-flash" };

describe("intent in the classifier's text", () => {
  it.each([
    ['{"intent":"answer"}', "answer"],
    ['```json\n{"intent": "materials"}\n```', "materials"],
    ['好的：{ "intent" :\n"none" }', "none"],
    ['{"intent":"question"}', "none"],
    ['{"intent":"Answer"}', "none"],
    ["intent: answer", "none"],
    ["", "none"],
    ['{"intent":"materials"} 或 {"intent":"answer"}', "materials"],
  ])("%j", (text, intent) => {
    expect(intentIn(text)).toBe(intent);
  });
});

function reply(status: number, text: string | (() => never)): ChatTransport {
  return async () => ({
    ok: status >= 200 && status < 300,
    status,
    body: null,
    text: async () => (typeof text === "string" ? text : text()),
  });
}

const completion = (content: unknown) => JSON.stringify({ choices: [{ index: 0, message: { role: "assistant", content } }] });

describe("classifyIntent", () => {
  it("posts one non-streaming request with the classifier's messages", async () => {
    const seen: { url: string; init: any }[] = [];
    const transport: ChatTransport = async (url, init) => {
      seen.push({ url, init });
      return reply(200, completion('{"intent":"answer"}'))(url, init);
    };
    expect(await classifyIntent(SETTINGS, "段落？", transport)).toBe("answer");
    const [{ url, init }] = seen;
    expect(url).toBe(SETTINGS.baseUrl);
    expect(init.method).toBe("POST");
    expect(init.signal).toBeUndefined();
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer sk-1" });
    expect(init.body).toBe(
      JSON.stringify({
        model: "glm-5.3-flash",
        messages: [
          { role: "system", content: CLASSIFIER_SYSTEM },
          { role: "user", content: "段落？" },
        ],
        temperature: 0,
        max_tokens: 50,
        stream: false,
      }),
    );
  });

  it.each<[string, ChatTransport]>([
    ["a non-success status", reply(500, completion('{"intent":"answer"}'))],
    ["a network failure", async () => Promise.reject(new TypeError("Failed to fetch"))],
    ["unreadable JSON", reply(200, "data: {")],
    ["a body that cannot be read", reply(200, () => { throw new Error("reset"); })],
    ["no choices", reply(200, "{}")],
    ["content that is not text", reply(200, completion(42))],
  ])("gives none on %s", async (_name, transport) => {
    expect(await classifyIntent(SETTINGS, "段落。", transport)).toBe("none");
  });
});
