/// The AI settings record: endpoint, key and model, with their storage.
/// The key is a secret: it lives in the platform's credential storage and is
/// never written to the page-local store.

import { errorText } from "../common/errors";
import { credentials as platformCredentials, isNoShell } from "../platform";

export interface AISettings {
  baseUrl: string;
  apiKey: string;
  model: string;
  /// Set when the key could not be read from the credential storage: why.
  /// The key is then unknown, not empty, and saving leaves the stored one alone.
  keyUnreadable?: string;
}

export const SETTINGS_KEY = "quillbox.settings";
/// The default chat-completions router.
export const DEFAULT_BASE_URL = "https://router.huggingface.co/v1/chat/completions";
export const DEFAULT_MODEL = "glm-5.3-flash";
/// Offered in the model field's suggestion list, in this order.
export const MODEL_SUGGESTIONS = ["glm-5.3-flash", "deepseek-v4-flash", "deepseek-flash", "glm-5.2"];

/// Where the key sits in the credential storage.
export const CREDENTIAL_SERVICE = "Quillbox";
export const CREDENTIAL_ACCOUNT = "model-api-key";

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface CredentialStore {
  get(service: string, account: string): Promise<string | null>;
  set(service: string, account: string, secret: string): Promise<unknown>;
  delete(service: string, account: string): Promise<unknown>;
}

export interface SettingsDeps {
  storage?: KeyValueStore;
  credentials?: CredentialStore;
}

// Outside the desktop shell there is no credential storage; the key is then
// kept for the life of the page only.
let sessionKey: string | null = null;

const shellCredentials: CredentialStore = {
  async get(service, account) {
    try {
      return await platformCredentials.get(service, account);
    } catch (e) {
      if (isNoShell(e)) return sessionKey;
      throw e;
    }
  },
  async set(service, account, secret) {
    try {
      return await platformCredentials.set(service, account, secret);
    } catch (e) {
      if (!isNoShell(e)) throw e;
      sessionKey = secret;
      return null;
    }
  },
  async delete(service, account) {
    try {
      return await platformCredentials.delete(service, account);
    } catch (e) {
      if (!isNoShell(e)) throw e;
      sessionKey = null;
      return null;
    }
  },
};

function storageOf(deps: SettingsDeps): KeyValueStore {
  return deps.storage ?? globalThis.localStorage;
}

export function defaultAISettings(): AISettings {
  return { baseUrl: DEFAULT_BASE_URL, apiKey: "", model: DEFAULT_MODEL };
}

function nonEmptyString(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

type StoredRecord = { state: "missing" } | { state: "unreadable"; reason: string } | { state: "ok"; record: Record<string, unknown> };

/// The page-local record as stored: missing, unreadable, or an object.
function readRecord(storage: KeyValueStore): StoredRecord {
  let raw: string | null;
  try {
    raw = storage.getItem(SETTINGS_KEY);
  } catch (e) {
    return { state: "unreadable", reason: errorText(e) };
  }
  if (raw == null) return { state: "missing" };
  try {
    const parsed = JSON.parse(raw);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) return { state: "ok", record: parsed };
  } catch {
    // falls through
  }
  return { state: "unreadable", reason: "不是有效的设置记录" };
}

/// The record's endpoint and model, each taking its default when missing or empty.
function fromRecord(stored: StoredRecord): AISettings {
  const settings = defaultAISettings();
  if (stored.state === "ok") {
    settings.baseUrl = nonEmptyString(stored.record.baseUrl) ?? DEFAULT_BASE_URL;
    settings.model = nonEmptyString(stored.record.model) ?? DEFAULT_MODEL;
  }
  return settings;
}

/// Reads the stored record. Anything unreadable gives the defaults; a missing
/// or empty field takes its default. A key still held in clear text by an
/// older record is moved into the credential storage. A key the credential
/// storage cannot give is marked unreadable rather than taken as empty.
export async function loadAISettings(deps: SettingsDeps = {}): Promise<AISettings> {
  return withKey(readRecord(storageOf(deps)), deps);
}

async function withKey(stored: StoredRecord, deps: SettingsDeps): Promise<AISettings> {
  const settings = fromRecord(stored);
  const creds = deps.credentials ?? shellCredentials;
  const record = stored.state === "ok" ? stored.record : null;
  let savedKey: string | null = null;
  let unreadable: string | null = null;
  try {
    savedKey = await creds.get(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT);
  } catch (e) {
    unreadable = errorText(e) || KEY_UNREADABLE_FALLBACK;
  }
  const legacyKey = record && typeof record.apiKey === "string" ? record.apiKey : null;
  settings.apiKey = savedKey ? savedKey : (legacyKey ?? "");
  if (unreadable !== null && !settings.apiKey) settings.keyUnreadable = unreadable;
  if (record && "apiKey" in record && unreadable === null) await moveLegacyKey(record, savedKey, legacyKey, creds, storageOf(deps));
  return settings;
}

/// Why a request could not be sent: the stored settings could not be read,
/// so the endpoint the author chose is unknown.
export function settingsUnreadableMessage(reason: string): string {
  return `AI 设置读取失败（${reason}），为免把文字发到你没有选择的地址，本次请求没有发出。请打开设置的「AI 接口」，检查 API 地址和模型后点「保存」。`;
}
const KEY_UNREADABLE_FALLBACK = "系统钥匙串没有给出原因";

/// The settings every model request uses, read the way requests need them:
/// a stored record that cannot be read fails instead of falling back to the
/// default endpoint (the author may have chosen another).
export async function loadAISettingsForRequests(deps: SettingsDeps = {}): Promise<AISettings> {
  const stored = readRecord(storageOf(deps));
  if (stored.state === "unreadable") throw new Error(settingsUnreadableMessage(stored.reason));
  return withKey(stored, deps);
}

/// Why nothing was sent: no key is set and the endpoint is still the default
/// router, a host the author never chose.
export const NO_KEY_MESSAGE =
  "还没有设置 API Key，本次请求没有发出：请打开设置的「AI 接口」填写 API Key，或把 API 地址改成你自己的接口（本机或局域网的接口不需要 Key）。";

/// The settings as far as requests may use them: with no key and the default
/// endpoint nothing is sent. An endpoint the author set, such as one on their
/// own machine, is used with or without a key.
export function checkSendable(settings: AISettings): AISettings {
  if (!settings.apiKey && normalizeEndpoint(settings.baseUrl) === DEFAULT_BASE_URL) {
    throw new Error(settings.keyUnreadable ? `${NO_KEY_MESSAGE}（API Key 读取失败：${settings.keyUnreadable}）` : NO_KEY_MESSAGE);
  }
  return settings;
}

/// Holds the settings that model requests use: loaded once, replaced by
/// every save. Waiting on it is the one gate in front of every request.
export class AISettingsGate {
  private current: Promise<AISettings> | null = null;
  constructor(private readonly load: () => Promise<AISettings>) {}

  /// The loaded settings; the first call starts the load, later ones wait for it.
  settled(): Promise<AISettings> {
    if (!this.current) {
      const loading = this.load();
      // a failed load is tried again by the next request
      loading.catch(() => {
        if (this.current === loading) this.current = null;
      });
      this.current = loading;
    }
    return this.current;
  }

  /// The settings panel saved: every later request uses these.
  saved(settings: AISettings): void {
    this.current = Promise.resolve(settings);
  }
}

const gate = new AISettingsGate(() => loadAISettingsForRequests());

/// The settings panel saved these: every request started afterwards uses them.
export function aiSettingsSaved(settings: AISettings): void {
  gate.saved(settings);
}

/// Waits until the AI settings have finished loading and yields them; rejects
/// with a message for the author when they cannot be read, or when no key is
/// set for the default endpoint. Every model request (reviews, copilot,
/// journal, portrait, export) starts from here, never from defaults held
/// while the load is still running.
export function awaitAISettings(): Promise<AISettings> {
  return gate.settled().then(checkSendable);
}

/// The loaded settings as they are, for showing them (no request is made).
export function loadedAISettings(): Promise<AISettings> {
  return gate.settled();
}

async function moveLegacyKey(
  stored: Record<string, unknown>,
  savedKey: string | null,
  legacyKey: string | null,
  creds: CredentialStore,
  storage: KeyValueStore,
): Promise<void> {
  try {
    // The clear-text copy is dropped only once the credential storage holds
    // a key; if it cannot take one, the old record stays as it was.
    if (!savedKey && legacyKey) await creds.set(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT, legacyKey);
    const { apiKey: _dropped, ...rest } = stored;
    storage.setItem(SETTINGS_KEY, JSON.stringify(rest));
  } catch {
    // credential storage unavailable: keep reading the old record
  }
}

const SCHEME_AND_HOST = /^https?:\/\/[^/]+(\/v1)?$/;

/// The endpoint in its stored form: trimmed, trailing "/" removed, and a bare
/// host (optionally with /v1) completed with /chat/completions.
export function normalizeEndpoint(url: string): string {
  const trimmed = url.trim().replace(/\/+$/, "");
  return SCHEME_AND_HOST.test(trimmed) ? trimmed + "/chat/completions" : trimmed;
}

/// Stores the record with its endpoint normalised: the key goes to the
/// credential storage (removed there when emptied), then the rest to the
/// page-local store, so that a failing credential storage leaves the old
/// settings whole. A key that could not be read and was not retyped is left
/// alone: it is unknown, not empty. Later requests use the saved record.
export async function saveAISettings(settings: AISettings, deps: SettingsDeps = {}): Promise<AISettings> {
  const creds = deps.credentials ?? shellCredentials;
  const saved: AISettings = { baseUrl: normalizeEndpoint(settings.baseUrl), apiKey: settings.apiKey, model: settings.model };
  if (saved.apiKey) await creds.set(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT, saved.apiKey);
  else if (settings.keyUnreadable) saved.keyUnreadable = settings.keyUnreadable;
  else await creds.delete(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT);
  storageOf(deps).setItem(SETTINGS_KEY, JSON.stringify({ baseUrl: saved.baseUrl, model: saved.model }));
  return saved;
}
