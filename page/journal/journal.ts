/// The journal's operations over the page shell: the ignite questions of a
/// blank entry (built-in and model-written), the self-portrait, the month
/// review and the export compiler. The page shell keeps documents, cards and
/// the in-flight request table; this module works through `JournalHost` and
/// keeps only the ignite state and the export dialog's portrait, which the
/// components read with `subscribe`/`getSnapshot`.

import { errorText } from "../common/errors";
import { CUT_OFF_NOTICE, type ChatCallbacks, type ChatMessage } from "../ai/chat";
import { newCardId, newReviewCard, placeCard, runCardRequest, scheduleCardUpdate, type ReviewCard } from "../ai/cards";
import type { AISettings } from "../ai/settings";
import { localDate } from "../common/dates";
import type { ListedItem } from "../workspace/scan";
import { joinEntries, listJournalEntries, type JournalEntry } from "./entries";
import { parseIgniteAnswer } from "./ignite-answer";
import { journalDateOf, selfPortraitPath } from "./paths";
import * as P from "./prompts";
import { pickIgniteQuestions, type IgniteQuestion } from "./questions";
import { aiQuestionsOn, isIgnited, markIgnited, storeAIQuestions, storeProfileAt, type Store } from "./store";
import * as T from "./texts";

export const IgniteRequestId = "journal-ignite-ai";
export const EditorQuestionCount = 3;
export const PanelQuestionCount = 9;
export const AIEntryCount = 7;
export const AIBudget = 12000;
export const PortraitEntryCount = 30;
export const LongBudget = 80000;
export const EarliestLabel = "最早";
export const MonthLabel = "月初较早";

export interface AIQuestions {
  /// "error": nothing came, and `error` says why in one line.
  status: "loading" | "done" | "error";
  error?: string;
  /// How many entries the questions were written from.
  count: number;
  questions: string[];
}

/// What shows over a blank entry: three questions over the editor, nine in
/// the side panel, and the model-written ones; null when not shown.
export interface IgniteState {
  editor: IgniteQuestion[] | null;
  panel: IgniteQuestion[] | null;
  ai: AIQuestions | null;
}

export interface JournalView {
  ignite: IgniteState;
  aiQuestionsEnabled: boolean;
  /// The portrait the export dialog was opened with; null when there is none.
  exportPortrait: string | null;
}

/// What the page shell gives the journal.
export interface JournalHost {
  workspace(): string | null;
  docPath(): string | null;
  documentKey(): string;
  /// The journal entries of the last workspace refresh, newest first.
  entries(): readonly JournalEntry[];
  /// The AI settings once they have finished loading; rejects with a message
  /// for the author when they cannot be read.
  settings(): AISettings | Promise<AISettings>;
  insertQuote(text: string): void;
  updateCards(documentKey: string, change: (cards: readonly ReviewCard[]) => readonly ReviewCard[]): void;
  enterRequest(id: string, cancel: () => void): void;
  finishRequest(id: string, cancel: () => void): void;
  cancelRequest(id: string): void;
  refreshWorkspace(): void;
  clearReminder(): void;
  showSidePanel(): void;
  openExportDialog(): void;
  alert(message: string): void;
  confirm(message: string): boolean;
}

/// `within` names the workspace: what a link leads out of it is neither
/// read (a listing leaves it out) nor written.
export interface JournalFs {
  readTextFile(path: string, options?: { within?: string }): Promise<string>;
  writeTextFile(path: string, contents: string, options?: { within?: string }): Promise<unknown>;
  readDir(path: string, options?: { within?: string }): Promise<ListedItem[]>;
}

export type StreamChat = (settings: AISettings, messages: ChatMessage[], callbacks: ChatCallbacks, signal?: AbortSignal) => Promise<void>;

export interface JournalDeps {
  fs: JournalFs;
  store: Store;
  streamChat: StreamChat;
  now?: () => Date;
  random?: () => number;
  /// Runs a card update later, so a fast stream redraws a card a few times a second.
  schedule?: (run: () => void) => void;
}

/// A request that never left: the settings could not be read, or give no key
/// for the default endpoint.
class NotSentError extends Error {}

const NoIgnite: IgniteState = { editor: null, panel: null, ai: null };


export class Journal {
  private view: JournalView;
  private readonly listeners = new Set<() => void>();
  private readonly now: () => Date;
  private readonly random: () => number;
  private readonly schedule: (run: () => void) => void;
  /// The model-written questions request whose answer may still show.
  private aiToken: object | null = null;
  /// The latest run of each portrait or month-review card; older runs' callbacks are dropped.
  private readonly runs = new Map<string, { token: object; rerun: () => Promise<void> }>();

  /// One model request, sent only once the AI settings have loaded (never
  /// with defaults held meanwhile); settings that cannot be read end it
  /// through `onError` like any other failure.
  private async streamWhenReady(messages: ChatMessage[], callbacks: ChatCallbacks, signal?: AbortSignal): Promise<void> {
    let settings: AISettings;
    try {
      settings = await this.host.settings();
    } catch (e) {
      callbacks.onError?.(new NotSentError(e instanceof Error ? e.message : String(e)));
      return;
    }
    if (signal?.aborted) {
      callbacks.onDone?.({ complete: false });
      return;
    }
    await this.deps.streamChat(settings, messages, callbacks, signal);
  }

  /// Entries are read for the model only where they lie inside the workspace.
  private reader(workspace: string): (path: string) => Promise<string> {
    return (path) => this.deps.fs.readTextFile(path, { within: workspace });
  }
  private lister(workspace: string): (path: string) => Promise<ListedItem[]> {
    return (path) => this.deps.fs.readDir(path, { within: workspace });
  }

  constructor(
    private readonly host: JournalHost,
    private readonly deps: JournalDeps,
  ) {
    this.now = deps.now ?? (() => new Date());
    this.random = deps.random ?? Math.random;
    this.schedule = deps.schedule ?? scheduleCardUpdate;
    this.view = { ignite: NoIgnite, aiQuestionsEnabled: aiQuestionsOn(deps.store), exportPortrait: null };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): JournalView => this.view;

  private set(patch: Partial<JournalView>): void {
    this.view = { ...this.view, ...patch };
    for (const l of [...this.listeners]) l();
  }

  private setIgnite(patch: Partial<IgniteState>): void {
    this.set({ ignite: { ...this.view.ignite, ...patch } });
  }

  private get showing(): boolean {
    return this.view.ignite.editor !== null;
  }

  // ---- ignite questions -------------------------------------------------

  private pick(n: number): IgniteQuestion[] {
    return pickIgniteQuestions(n, { store: this.deps.store, now: this.now, random: this.random });
  }

  /// The blank-entry check, after every document switch.
  afterSwitch = (path: string | null, text: string): void => {
    this.aiToken = null;
    const date = journalDateOf(path, this.host.workspace());
    if (!date || text.trim() || isIgnited(this.deps.store, date)) {
      if (this.view.ignite !== NoIgnite) this.set({ ignite: NoIgnite });
      return;
    }
    const editor = this.pick(EditorQuestionCount);
    const panel = this.pick(PanelQuestionCount);
    this.set({ ignite: { editor, panel, ai: null } });
    if (this.view.aiQuestionsEnabled) void this.startAIQuestions(date);
  };

  /// The first-text rule, on every editor change: the first text in an
  /// entry ends the offer for that day for good.
  onEdit = (text: string): void => {
    const date = journalDateOf(this.host.docPath(), this.host.workspace());
    if (!date || !text.trim()) return;
    markIgnited(this.deps.store, date);
    this.aiToken = null;
    if (this.view.ignite !== NoIgnite) this.set({ ignite: NoIgnite });
    this.host.cancelRequest(IgniteRequestId);
  };

  /// "换一批": fresh built-in questions in both places; the model's stay.
  shuffle = (): void => {
    if (!this.showing) return;
    const editor = this.pick(EditorQuestionCount);
    const panel = this.pick(PanelQuestionCount);
    this.setIgnite({ editor, panel });
  };

  insertQuestion = (text: string): void => {
    this.host.insertQuote(text);
  };

  /// The "点火" button: switches the model-written questions.
  toggleAIQuestions = (): void => {
    if (this.view.aiQuestionsEnabled) {
      storeAIQuestions(this.deps.store, false);
      this.aiToken = null;
      this.host.cancelRequest(IgniteRequestId);
      this.set({ aiQuestionsEnabled: false, ignite: this.showing ? { ...this.view.ignite, ai: null } : this.view.ignite });
      return;
    }
    if (!this.host.confirm(T.AIQuestionsConfirm)) return;
    storeAIQuestions(this.deps.store, true);
    this.set({ aiQuestionsEnabled: true });
    if (this.showing) {
      const date = journalDateOf(this.host.docPath(), this.host.workspace()) ?? localDate(this.now());
      void this.startAIQuestions(date);
    }
  };

  /// Three questions written by the model from the last week's entries.
  async startAIQuestions(date: string): Promise<void> {
    const workspace = this.host.workspace();
    if (!workspace) return;
    const token = {};
    this.aiToken = token;
    const entries = this.host.entries().filter((e) => e.date !== date).slice(0, AIEntryCount);
    const joined = entries.length ? await joinEntries(entries, AIBudget, EarliestLabel, this.reader(workspace)) : "";
    if (this.aiToken !== token) return;
    if (!joined.trim()) {
      if (this.view.ignite.ai) this.setIgnite({ ai: null });
      return;
    }
    const controller = new AbortController();
    const cancel = () => controller.abort();
    this.host.enterRequest(IgniteRequestId, cancel);
    const count = entries.length;
    this.setIgnite({ ai: { status: "loading", count, questions: [] } });
    const current = () => this.aiToken === token && !controller.signal.aborted && this.showing;
    let answer = "";
    await this.streamWhenReady(
      [
        { role: "system", content: P.IgniteSystem },
        { role: "user", content: P.igniteUser(joined) },
      ],
      {
        onContent: (piece) => {
          answer += piece;
        },
        onDone: ({ complete }) => {
          this.host.finishRequest(IgniteRequestId, cancel);
          if (!current()) return;
          // a list cut off mid-stream may end in half a question
          const questions = complete ? parseIgniteAnswer(answer) : [];
          this.setIgnite({ ai: questions.length ? { status: "done", count, questions } : null });
        },
        onError: (error) => {
          this.host.finishRequest(IgniteRequestId, cancel);
          // a request that was never sent says why in one line; a failed one hides the group
          if (current()) this.setIgnite({ ai: error instanceof NotSentError ? { status: "error", count, questions: [], error: error.message } : null });
        },
      },
      controller.signal,
    );
  }

  // ---- self-portrait, month review, export --------------------------------

  /// "画像": the newest 30 entries distilled into `self.md`, written only
  /// when the answer completes and is not blank.
  generatePortrait = (): Promise<void> => this.portrait();

  /// "回看": the current month's entries, reviewed on a card only.
  monthReview = (): Promise<void> => this.reviewMonth();

  /// A run of the portrait; `existingId` is the card a retry streams into again.
  private async portrait(existingId?: string): Promise<void> {
    const workspace = this.host.workspace();
    if (!workspace) return;
    const entries = (await listJournalEntries(workspace, this.lister(workspace))).slice(0, PortraitEntryCount);
    const joined = await joinEntries(entries, LongBudget, EarliestLabel, this.reader(workspace));
    if (!joined.trim()) {
      this.host.alert(T.NothingToPortray);
      return;
    }
    const path = selfPortraitPath(workspace);
    this.runCard({
      existingId,
      promptName: T.PortraitName,
      quote: T.portraitQuote(PortraitEntryCount),
      messages: [
        { role: "system", content: P.PortraitSystem },
        { role: "user", content: P.portraitUser(joined) },
      ],
      rerun: (id) => this.portrait(id),
      complete: async (answer, mark) => {
        if (!answer.trim()) return;
        try {
          await this.deps.fs.writeTextFile(path, answer, { within: workspace });
        } catch (e) {
          this.host.alert(T.portraitSaveFailed(errorText(e)));
          return;
        }
        mark(path);
        storeProfileAt(this.deps.store, this.now().getTime());
        this.host.clearReminder();
        this.host.refreshWorkspace();
      },
    });
  }

  private async reviewMonth(existingId?: string): Promise<void> {
    const workspace = this.host.workspace();
    if (!workspace) return;
    const now = this.now();
    const year = now.getFullYear();
    const month = now.getMonth() + 1;
    const prefix = localDate(now).slice(0, 7);
    const entries = (await listJournalEntries(workspace, this.lister(workspace))).filter((e) => e.date.startsWith(prefix));
    if (entries.length === 0) {
      this.host.alert(T.EmptyMonth);
      return;
    }
    const joined = await joinEntries(entries, LongBudget, MonthLabel, this.reader(workspace));
    this.runCard({
      existingId,
      promptName: T.MonthReviewName,
      quote: T.monthQuote(year, month, entries.length),
      messages: [
        { role: "system", content: P.MonthReviewSystem },
        { role: "user", content: P.monthReviewUser(year, month, joined) },
      ],
      rerun: (id) => this.reviewMonth(id),
    });
  };

  /// Re-runs a portrait or month-review card; false for any other card.
  retry = (card: { id: string }): boolean => {
    const run = this.runs.get(card.id);
    if (!run) return false;
    void run.rerun();
    return true;
  };

  /// "导出": reads the portrait and opens the dialog with it.
  openExport = async (): Promise<void> => {
    const workspace = this.host.workspace();
    if (!workspace) return;
    let portrait: string | null;
    try {
      portrait = await this.deps.fs.readTextFile(selfPortraitPath(workspace), { within: workspace });
    } catch {
      portrait = null;
    }
    this.set({ exportPortrait: portrait && portrait.trim() ? portrait : null });
    this.host.openExportDialog();
  };

  /// The portrait and a task compiled into one prompt; null when that failed.
  compileExport = (task: string, portrait: string): Promise<string | null> => {
    const id = "export-compile-" + this.now().getTime();
    const controller = new AbortController();
    const cancel = () => controller.abort();
    this.host.enterRequest(id, cancel);
    let answer = "";
    return new Promise((resolve) => {
      void this.streamWhenReady(
        [
          { role: "system", content: P.ExportSystem },
          { role: "user", content: P.exportUser(portrait, task) },
        ],
        {
          onContent: (piece) => {
            answer += piece;
          },
          onDone: ({ complete }) => {
            this.host.finishRequest(id, cancel);
            // a cancelled or cut-off compilation is not a prompt: the dialog falls back
            resolve(controller.signal.aborted || !complete ? null : answer.trim() || null);
          },
          onError: () => {
            this.host.finishRequest(id, cancel);
            resolve(null);
          },
        },
        controller.signal,
      );
    });
  };

  /// A review card of the open document streaming one answer.
  private runCard(o: {
    existingId?: string;
    promptName: string;
    quote: string;
    messages: ChatMessage[];
    rerun: (id: string) => Promise<void>;
    complete?: (answer: string, markSaved: (path: string) => void) => Promise<void>;
  }): void {
    const id = o.existingId ?? newCardId();
    const key = this.host.documentKey();
    const token = {};
    this.runs.set(id, { token, rerun: () => o.rerun(id) });
    const card = newReviewCard({ id, promptName: o.promptName, quote: o.quote });
    const current = () => this.runs.get(id)?.token === token;
    const change = (edit: (c: ReviewCard) => ReviewCard) => {
      if (current()) this.host.updateCards(key, (cards) => cards.map((c) => (c.id === id ? edit(c) : c)));
    };
    void runCardRequest<ReviewCard>({
      id,
      requests: this.host,
      place: () => {
        this.host.showSidePanel();
        this.host.updateCards(key, (cards) => placeCard(cards, card, !!o.existingId && cards.some((c) => c.id === id)));
      },
      change,
      current,
      settings: () => this.host.settings(),
      messages: () => o.messages,
      streamChat: this.deps.streamChat,
      schedule: this.schedule,
      emptyNotice: true,
      cutOffNotice: o.complete ? T.PortraitCutOff : CUT_OFF_NOTICE,
      completed: o.complete && ((answer) => void o.complete!(answer, (path) => change((old) => ({ ...old, savedTo: path })))),
    });
  }
}
