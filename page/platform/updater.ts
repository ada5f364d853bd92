/// The shell's signed-update service: check for a newer version, then
/// download, verify and install it with progress events.

import { newStreamId, onStream, request } from "./bridge";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/// An update found by `check`.
export interface Update {
  version: string;
  currentVersion: string;
  notes: string;
  date: string;
  /// Downloads, verifies and installs, reporting progress; rejects with the shell's message.
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  /// Lets go of the update once it is installed.
  close(): Promise<void>;
}

interface Found {
  rid: number;
  version: string;
  currentVersion: string;
  notes: string;
  date: string;
}

function toEvent(kind: string, data: unknown): DownloadEvent | null {
  const d = (data ?? {}) as Record<string, unknown>;
  if (kind === "Started")
    return { event: "Started", data: { contentLength: typeof d.contentLength === "number" ? d.contentLength : null } };
  if (kind === "Progress") return { event: "Progress", data: { chunkLength: Number(d.chunkLength) || 0 } };
  if (kind === "Finished") return { event: "Finished" };
  return null;
}

export const updater = {
  /// The newer version offered by the update endpoint, or null.
  async check(): Promise<Update | null> {
    const found = await request<Found | null>("updater", "check", {});
    if (!found) return null;
    return {
      version: found.version,
      currentVersion: found.currentVersion,
      notes: found.notes ?? "",
      date: found.date ?? "",
      async downloadAndInstall(onEvent) {
        const stream = newStreamId();
        const stop = onStream(stream, (m) => {
          const event = toEvent(m.kind, m.data);
          if (event) onEvent(event);
        });
        try {
          await request("updater", "downloadAndInstall", { rid: found.rid, stream });
        } finally {
          stop();
        }
      },
      async close() {},
    };
  },
};
