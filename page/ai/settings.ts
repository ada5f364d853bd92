/// The AI settings record: endpoint, key and model, with their storage.
/// The key is a secret: it lives in the platform's credential storage and is
/// never written to the page-local store.

import { credentials as platformCredentials, isNoShell } from "../platform";

export interface AISettings {
  baseUrl: string;
  apiKey: string;
  model: string;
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

/// Reads the stored record. Anything unreadable gives the defaults; a missing
/// or empty field takes its default. A key still held in clear text by an
/// older record is moved into the credential storage.
export async function loadAISettings(deps: SettingsDeps = {}): Promise<AISettings> {
  const settings = defaultAISettings();
  const creds = deps.credentials ?? shellCredentials;
  let stored: Record<string, unknown> | null = null;
  try {
    const raw = storageOf(deps).getItem(SETTINGS_KEY);
    const parsed = raw == null ? null : JSON.parse(raw);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) stored = parsed;
  } catch {
    stored = null;
  }
  if (stored) {
    settings.baseUrl = nonEmptyString(stored.baseUrl) ?? DEFAULT_BASE_URL;
    settings.model = nonEmptyString(stored.model) ?? DEFAULT_MODEL;
  }
  let savedKey: string | null = null;
  try {
    savedKey = await creds.get(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT);
  } catch {
    savedKey = null;
  }
  const legacyKey = stored && typeof stored.apiKey === "string" ? stored.apiKey : null;
  settings.apiKey = savedKey ? savedKey : (legacyKey ?? "");
  if (stored && "apiKey" in stored) await moveLegacyKey(stored, savedKey, legacyKey, creds, storageOf(deps));
  return settings;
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
/// credential storage (removed there when empty), the rest to the page-local store.
export async function saveAISettings(settings: AISettings, deps: SettingsDeps = {}): Promise<AISettings> {
  const creds = deps.credentials ?? shellCredentials;
  const saved = { ...settings, baseUrl: normalizeEndpoint(settings.baseUrl) };
  storageOf(deps).setItem(SETTINGS_KEY, JSON.stringify({ baseUrl: saved.baseUrl, model: saved.model }));
  if (saved.apiKey) await creds.set(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT, saved.apiKey);
  else await creds.delete(CREDENTIAL_SERVICE, CREDENTIAL_ACCOUNT);
  return saved;
}
