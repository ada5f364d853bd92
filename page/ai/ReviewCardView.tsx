/// One review card in the side panel.

import { Answer } from "./Answer";
import { copyText } from "./clipboard";
import type { ReviewCard } from "./review";
import * as T from "./texts";

export const QUOTE_PREVIEW = 140;

export interface CardActions {
  onRetry: (card: ReviewCard) => void;
  onDelete: (card: ReviewCard) => void;
  onToggle: (card: ReviewCard) => void;
  onSave: (card: ReviewCard) => void;
  onExpand: (card: ReviewCard) => void;
  onInsert: (card: ReviewCard) => void;
}

export function quotePreview(quote: string): string {
  return quote.length > QUOTE_PREVIEW ? quote.slice(0, QUOTE_PREVIEW) + "…" : quote;
}

/// The reasoning as a closed disclosure, with its line breaks.
export function ReasoningDisclosure({ text, className }: { text: string; className: string }) {
  return (
    <details className={className}>
      <summary>{T.Reasoning}</summary>
      <div className={className + "-body"}>{text}</div>
    </details>
  );
}

export function ReviewCardView({ card, actions }: { card: ReviewCard; actions: CardActions }) {
  const { status, content, collapsed } = card;
  // Asked only of a finished answer: trimming a long answer that is still
  // growing would copy all of it again at every update.
  const canInsert = card.insertable && status === "done" && content.trim() !== "";
  return (
    <div className={"challenge-card" + (collapsed ? " collapsed" : "")} data-card-id={card.id}>
      <div className="card-quote">{quotePreview(card.quote)}</div>
      <div className="card-head">
        <button
          type="button"
          className="card-collapse-btn"
          title={collapsed ? T.Expand : T.Collapse}
          onClick={() => actions.onToggle(card)}
        >
          {collapsed ? "▸" : "▾"}
        </button>
        <span className="card-prompt-name">{card.promptName}</span>
        {card.materialsCount > 0 && (
          <span className="card-status" title={T.materialsBadgeTip(card.materialsCount)}>
            {T.materialsBadge(card.materialsCount)}
          </span>
        )}
        {status === "streaming" && <span className="card-status streaming">{T.Streaming}</span>}
        {status === "error" && <span className="card-status error">{T.Failed}</span>}
        {content !== "" && (
          <button type="button" className="card-expand-btn" title={T.FullScreen} onClick={() => actions.onExpand(card)}>
            ⤢
          </button>
        )}
      </div>
      {!collapsed && (
        <div className="card-body">
          {card.quoteCut && <div className="card-note">{T.QuoteCut}</div>}
          {card.reasoning !== "" && <ReasoningDisclosure text={card.reasoning} className="card-reasoning" />}
          {status === "error" ? (
            <div className="card-error-body">{card.error || T.RequestFailed}</div>
          ) : (
            <Answer className="card-content markdown-body" text={content} growth={card.contentGrowth} />
          )}
          {status === "done" && card.error && <div className="card-error-body">{card.error}</div>}
        </div>
      )}
      <div className="card-actions">
        <button type="button" className="card-btn" disabled={content === ""} onClick={() => void copyText(content)}>
          {T.Copy}
        </button>
        {canInsert && (
          <button
            type="button"
            className="card-btn"
            title={card.inserted ? T.InsertedTip : T.InsertTip}
            disabled={!!card.inserted}
            onClick={() => actions.onInsert(card)}
          >
            {card.inserted ? T.Inserted : T.Insert}
          </button>
        )}
        <button
          type="button"
          className="card-btn"
          title={card.savedTo ? T.savedTip(card.savedTo) : T.SaveTip}
          disabled={content === "" || !!card.savedTo}
          onClick={() => actions.onSave(card)}
        >
          {card.savedTo ? T.Saved : T.Save}
        </button>
        <button type="button" className="card-btn" onClick={() => actions.onRetry(card)}>
          {T.Retry}
        </button>
        <button type="button" className="card-btn subtle" onClick={() => actions.onDelete(card)}>
          {T.Delete}
        </button>
      </div>
    </div>
  );
}
