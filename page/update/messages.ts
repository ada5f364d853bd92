/// What the author reads when an update fails: the service's message,
/// compared in lower case, picks one of four texts.

import * as T from "./texts";

const Rules: readonly { words: readonly string[]; text: (message: string, page: string) => string }[] = [
  // Installed by the system's package manager: the shell's message says how
  // to update, and a download page would only lead past the package.
  { words: [T.PackageManagerWord], text: (message) => message },
  {
    words: ["load failed", "failed to fetch", "networkerror", "error sending request", "dns", "connect"],
    text: () => T.CannotConnect,
  },
  { words: ["signature", "验签", "minisign"], text: () => T.SignatureFailed },
  {
    words: ["permission", "denied", "read-only", "not permitted", "无法写入"],
    text: (_m, page) => T.NoWritePermission + page,
  },
];

export function updateFailureMessage(message: string, downloadPage: string): string {
  const lower = message.toLowerCase();
  for (const rule of Rules) {
    if (rule.words.some((w) => lower.includes(w))) return rule.text(message, downloadPage);
  }
  return T.FailedPrefix + message + T.FailedManualInstall + downloadPage;
}
