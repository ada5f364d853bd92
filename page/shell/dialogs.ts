/// The system's file dialogs as the core asks them: where to save, which
/// file to open, which folder to make the workspace. A dialog that fails says
/// why; outside the desktop shell there are none and nothing happens.

import { errorText } from "../common/errors";
import type { ShellServices } from "./contract";
import * as T from "./texts";

type Dialogs = Pick<ShellServices, "dialog" | "alert">;

function reportFailure(services: Dialogs, prefix: string, e: unknown): void {
  if (e === "no shell") return;
  services.alert(prefix + errorText(e));
}

function first(chosen: string | string[] | null): string | null {
  return (Array.isArray(chosen) ? chosen[0] : chosen) || null;
}

export async function askSavePath(services: Dialogs, title: string, defaultPath: string): Promise<string | null> {
  try {
    return await services.dialog.save({ title, defaultPath, filters: [{ name: "Markdown", extensions: ["md"] }] });
  } catch (e) {
    reportFailure(services, T.SaveFailed, e);
    return null;
  }
}

export async function askFileToOpen(services: Dialogs, workspace: string | null): Promise<string | null> {
  try {
    return first(
      await services.dialog.open({
        title: T.OpenFileDialogTitle,
        multiple: false,
        defaultPath: workspace ?? undefined,
        filters: [{ name: "Markdown", extensions: ["md", "markdown", "txt"] }],
      }),
    );
  } catch (e) {
    reportFailure(services, T.OpenFailed, e);
    return null;
  }
}

export async function askFolder(services: Dialogs, title: string): Promise<string | null> {
  try {
    return first(await services.dialog.open({ title, directory: true, multiple: false }));
  } catch (e) {
    reportFailure(services, T.OpenFailed, e);
    return null;
  }
}
