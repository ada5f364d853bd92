/// What a click on a wiki link does.

import type { CoreState } from "../shell/contract";
import { wikiLinkName } from "../editor/wiki-link/syntax";
import { linkIndexFor } from "./names";
import { createMissingQuestion } from "./texts";

/// The page shell as a link click needs it.
export interface WikiLinkHost {
  readonly snapshot: Pick<CoreState, "workspace" | "docPath" | "entries" | "listed">;
  openIfOther(path: string): void;
  confirm(message: string): boolean;
  settleUnsaved(): Promise<boolean>;
  createInWorkspace(name: string): Promise<void>;
}

/// Opens the document a link names (a file of the scan first, then a
/// journal date); a missing one is offered for creation at the top level of
/// the workspace.
export async function openWikiLink(host: WikiLinkHost, target: string): Promise<void> {
  const name = wikiLinkName(target);
  const { workspace, entries, listed } = host.snapshot;
  const path = linkIndexFor(entries, listed).pathOf(name);
  if (path) {
    host.openIfOther(path);
    return;
  }
  if (!workspace) return;
  if (!host.confirm(createMissingQuestion(name))) return;
  if (await host.settleUnsaved()) await host.createInWorkspace(name);
}
