import { describe, expect, it } from "vitest";
import {
  CREDENTIAL_ACCOUNT,
  CREDENTIAL_SERVICE,
  DEFAULT_BASE_URL,
  DEFAULT_MODEL,
  SETTINGS_KEY,
  loadAISettings,
  normalizeEndpoint,
  saveAISettings,
  type CredentialStore,
  type KeyValueStore,
} from "./settings";

function memoryStorage(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

function keychain(initial?: string, broken = false): CredentialStore & { secret: () => string | undefined } {
  const data = new Map<string, string>();
  const id = `${CREDENTIAL_SERVICE}/${CREDENTIAL_ACCOUNT}`;
  if (initial !== undefined) data.set(id, initial);
  const guard = () => {
    if (broken) throw "Secret Service 不可用";
  };
  return {
    secret: () => data.get(id),
    async get(s, a) {
      guard();
      return data.get(`${s}/${a}`) ?? null;
    },
    async set(s, a, secret) {
      guard();
      data.set(`${s}/${a}`, secret);
    },
    async delete(s, a) {
      guard();
      data.delete(`${s}/${a}`);
    },
  };
}

describe("normalizeEndpoint", () => {
  it.each([
    ["https://api.example.com", "https://api.example.com/chat/completions"],
    ["https://api.example.com/", "https://api.example.com/chat/completions"],
    ["  http://127.0.0.1:8080//  ", "http://127.0.0.1:8080/chat/completions"],
    ["https://api.example.com/v1", "https://api.example.com/v1/chat/completions"],
    ["https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"],
    ["https://api.example.com/v1/chat/completions/", "https://api.example.com/v1/chat/completions"],
    ["https://api.example.com/api/paas/v4", "https://api.example.com/api/paas/v4"],
    ["https://api.example.com/v2", "https://api.example.com/v2"],
    ["https://api.example.com/V1", "https://api.example.com/V1"],
    ["HTTPS://api.example.com", "HTTPS://api.example.com"], // should stay: scheme must be lower case
    ["ftp://api.example.com", "ftp://api.example.com"],
    ["api.example.com", "api.example.com"],
    ["", ""],
  ])("%j → %j", (input, want) => {
    expect(normalizeEndpoint(input)).toBe(want);
  });
});

describe("loadAISettings", () => {
  const defaults = { baseUrl: DEFAULT_BASE_URL, apiKey: "", model: DEFAULT_MODEL };
  it.each([
    { name: "no stored record", stored: undefined, want: defaults },
    { name: "not JSON", stored: "{baseUrl:", want: defaults },
    { name: "JSON that is not an object", stored: "[1,2]", want: defaults },
    { name: "JSON null", stored: "null", want: defaults },
    { name: "empty fields", stored: JSON.stringify({ baseUrl: "", model: "" }), want: defaults },
    { name: "fields of the wrong type", stored: JSON.stringify({ baseUrl: 3, model: null }), want: defaults },
    {
      name: "a full record",
      stored: JSON.stringify({ baseUrl: "http://127.0.0.1:9/v1/chat/completions", model: "glm-5.2" }),
      want: { baseUrl: "http://127.0.0.1:9/v1/chat/completions", apiKey: "", model: "glm-5.2" },
    },
    {
      name: "an unnormalised endpoint is read as stored",
      stored: JSON.stringify({ baseUrl: "https://host/" }),
      want: { ...defaults, baseUrl: "https://host/" },
    },
  ])("$name", async ({ stored, want }) => {
    const storage = memoryStorage(stored === undefined ? {} : { [SETTINGS_KEY]: stored });
    expect(await loadAISettings({ storage, credentials: keychain() })).toEqual(want);
  });

  it("takes the key from the credential storage", async () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ model: "m" }) });
    expect(await loadAISettings({ storage, credentials: keychain("sk-saved") })).toMatchObject({ apiKey: "sk-saved", model: "m" });
  });

  it("moves a key found in an older record into the credential storage", async () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ baseUrl: "https://h/v1/chat/completions", apiKey: "sk-old", model: "m" }) });
    const creds = keychain();
    expect(await loadAISettings({ storage, credentials: creds })).toEqual({ baseUrl: "https://h/v1/chat/completions", apiKey: "sk-old", model: "m" });
    expect(creds.secret()).toBe("sk-old");
    expect(JSON.parse(storage.data.get(SETTINGS_KEY)!)).toEqual({ baseUrl: "https://h/v1/chat/completions", model: "m" });
    // and the next start reads it from the credential storage
    expect(await loadAISettings({ storage, credentials: creds })).toMatchObject({ apiKey: "sk-old" });
  });

  it("drops a stale clear-text key when the credential storage already holds one", async () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ apiKey: "sk-stale" }) });
    const creds = keychain("sk-current");
    expect(await loadAISettings({ storage, credentials: creds })).toMatchObject({ apiKey: "sk-current" });
    expect(storage.data.get(SETTINGS_KEY)).not.toContain("sk-stale");
    expect(creds.secret()).toBe("sk-current");
  });

  it("keeps the older record when the credential storage cannot take the key", async () => {
    const raw = JSON.stringify({ apiKey: "sk-old", model: "m" });
    const storage = memoryStorage({ [SETTINGS_KEY]: raw });
    expect(await loadAISettings({ storage, credentials: keychain(undefined, true) })).toMatchObject({ apiKey: "sk-old", model: "m" });
    expect(storage.data.get(SETTINGS_KEY)).toBe(raw);
  });
});

describe("saveAISettings", () => {
  it("stores the endpoint normalised and the key only in the credential storage", async () => {
    const storage = memoryStorage();
    const creds = keychain();
    const saved = await saveAISettings({ baseUrl: " https://api.example.com/v1/ ", apiKey: "sk-秘密", model: "deepseek-flash" }, { storage, credentials: creds });
    expect(saved.baseUrl).toBe("https://api.example.com/v1/chat/completions");
    expect(storage.data.get(SETTINGS_KEY)).toBe(JSON.stringify({ baseUrl: "https://api.example.com/v1/chat/completions", model: "deepseek-flash" }));
    expect([...storage.data.values()].join()).not.toContain("sk-秘密");
    expect(creds.secret()).toBe("sk-秘密");
    expect(await loadAISettings({ storage, credentials: creds })).toEqual(saved);
  });

  it("an emptied key is removed from the credential storage", async () => {
    const creds = keychain("sk-old");
    await saveAISettings({ baseUrl: "https://h", apiKey: "", model: "m" }, { storage: memoryStorage(), credentials: creds });
    expect(creds.secret()).toBeUndefined();
  });

  it("a credential failure is passed on after the record is written without the key", async () => {
    const storage = memoryStorage();
    await expect(saveAISettings({ baseUrl: "https://h", apiKey: "sk", model: "m" }, { storage, credentials: keychain(undefined, true) })).rejects.toBe(
      "Secret Service 不可用",
    );
    expect(storage.data.get(SETTINGS_KEY)).toBe(JSON.stringify({ baseUrl: "https://h/chat/completions", model: "m" }));
  });
});
