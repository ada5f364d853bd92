import { describe, expect, it } from "vitest";
import {
  CREDENTIAL_ACCOUNT,
  CREDENTIAL_SERVICE,
  DEFAULT_BASE_URL,
  DEFAULT_MODEL,
  SETTINGS_KEY,
  AISettingsGate,
  NO_KEY_MESSAGE,
  checkSendable,
  loadAISettings,
  loadAISettingsForRequests,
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

  it("a credential failure is passed on and leaves the old settings whole", async () => {
    const before = JSON.stringify({ baseUrl: "https://old/v1/chat/completions", model: "old" });
    const storage = memoryStorage({ [SETTINGS_KEY]: before });
    await expect(saveAISettings({ baseUrl: "https://h", apiKey: "sk", model: "m" }, { storage, credentials: keychain(undefined, true) })).rejects.toBe(
      "Secret Service 不可用",
    );
    expect(storage.data.get(SETTINGS_KEY)).toBe(before);
  });

  it("a key that could not be read is left in the credential storage when other fields are saved", async () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ baseUrl: "https://old", model: "old" }) });
    const creds = keychain("sk-stored");
    const unreadable = { ...creds, get: () => Promise.reject("系统钥匙串没有应答") };
    const loaded = await loadAISettings({ storage, credentials: unreadable });
    expect(loaded).toMatchObject({ apiKey: "", keyUnreadable: "系统钥匙串没有应答", model: "old" });
    const saved = await saveAISettings({ ...loaded, model: "新模型" }, { storage, credentials: creds });
    expect(creds.secret()).toBe("sk-stored");
    expect(saved.keyUnreadable).toBe("系统钥匙串没有应答");
    expect(JSON.parse(storage.data.get(SETTINGS_KEY)!)).toEqual({ baseUrl: "https://old/chat/completions", model: "新模型" });
    // a key typed anew replaces it
    await saveAISettings({ ...loaded, apiKey: "sk-new" }, { storage, credentials: creds });
    expect(creds.secret()).toBe("sk-new");
  });
});

describe("the settings every request waits for", () => {
  const stored = JSON.stringify({ baseUrl: "http://127.0.0.1:9/v1/chat/completions", model: "local" });

  it.each([
    { name: "keychain answers", credentials: keychain("sk-1"), want: { baseUrl: "http://127.0.0.1:9/v1/chat/completions", apiKey: "sk-1", model: "local" } },
    {
      name: "keychain fails: the stored endpoint and model still hold, the key is unknown",
      credentials: keychain(undefined, true),
      want: { baseUrl: "http://127.0.0.1:9/v1/chat/completions", apiKey: "", model: "local", keyUnreadable: "Secret Service 不可用" },
    },
  ])("$name", async ({ credentials, want }) => {
    expect(await loadAISettingsForRequests({ storage: memoryStorage({ [SETTINGS_KEY]: stored }), credentials })).toEqual(want);
  });

  it.each([
    { name: "a record that is not JSON", storage: memoryStorage({ [SETTINGS_KEY]: "{baseUrl:" }) },
    { name: "a record that is not an object", storage: memoryStorage({ [SETTINGS_KEY]: "[1]" }) },
    {
      name: "a store that cannot be read",
      storage: {
        getItem: () => {
          throw new Error("SecurityError");
        },
        setItem: () => {},
      },
    },
  ])("$name fails with a message instead of falling back to the default endpoint", async ({ storage }) => {
    const failure = loadAISettingsForRequests({ storage, credentials: keychain() });
    await expect(failure).rejects.toThrow(/AI 设置读取失败.*「AI 接口」/);
    await expect(failure).rejects.not.toThrow(DEFAULT_BASE_URL);
  });

  it("a request that asks before the load has finished gets the loaded settings, never the defaults", async () => {
    let release!: (key: string) => void;
    const slowKeychain: CredentialStore = { ...keychain(), get: () => new Promise((r) => (release = r)) };
    const gate = new AISettingsGate(() => loadAISettingsForRequests({ storage: memoryStorage({ [SETTINGS_KEY]: stored }), credentials: slowKeychain }));
    let got: unknown = null;
    const asked = gate.settled().then((s) => (got = s));
    await new Promise((r) => setTimeout(r, 0));
    expect(got).toBeNull();
    release("sk-late");
    await asked;
    expect(got).toEqual({ baseUrl: "http://127.0.0.1:9/v1/chat/completions", apiKey: "sk-late", model: "local" });
    // a save replaces them for every later request
    gate.saved({ baseUrl: "https://new", apiKey: "k", model: "m" });
    expect(await gate.settled()).toMatchObject({ baseUrl: "https://new" });
  });

  it("a failed load is tried again by the next request", async () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: "broken" });
    const gate = new AISettingsGate(() => loadAISettingsForRequests({ storage, credentials: keychain() }));
    await expect(gate.settled()).rejects.toThrow(/AI 设置读取失败/);
    storage.data.set(SETTINGS_KEY, stored);
    expect(await gate.settled()).toMatchObject({ model: "local" });
  });
});

describe("what may be sent", () => {
  it("sends nothing with no key to the default endpoint; an endpoint the author set needs no key", () => {
    const cases: { baseUrl: string; apiKey: string; keyUnreadable?: string; sent: boolean }[] = [
      { baseUrl: DEFAULT_BASE_URL, apiKey: "", sent: false }, // a fresh install
      { baseUrl: DEFAULT_BASE_URL + "/", apiKey: "", sent: false },
      { baseUrl: DEFAULT_BASE_URL, apiKey: "", keyUnreadable: "钥匙串没有应答", sent: false },
      { baseUrl: DEFAULT_BASE_URL, apiKey: "hf_k", sent: true },
      { baseUrl: "http://127.0.0.1:11434/v1/chat/completions", apiKey: "", sent: true },
      { baseUrl: "http://localhost:8080/v1/chat/completions", apiKey: "", sent: true },
      { baseUrl: "http://192.168.1.20:8000/v1/chat/completions", apiKey: "", sent: true },
    ];
    for (const c of cases) {
      const settings = { baseUrl: c.baseUrl, apiKey: c.apiKey, model: DEFAULT_MODEL, keyUnreadable: c.keyUnreadable };
      if (c.sent) expect(checkSendable(settings), c.baseUrl).toBe(settings);
      else expect(() => checkSendable(settings), c.baseUrl).toThrow(NO_KEY_MESSAGE);
    }
  });
});
