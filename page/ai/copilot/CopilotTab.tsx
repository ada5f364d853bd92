/// The side panel's copilot tab: the on/off switch, the muted kinds with
/// their unmute-all button, and the notes, newest first.

import { Answer } from "../Answer";
import { copyText } from "../clipboard";
import type { CopilotCard } from "./copilot";
import * as T from "./texts";
import "./copilot.css";

function CardView({ card, onMute, onDelete }: { card: CopilotCard; onMute: () => void; onDelete: () => void }) {
  const answer = card.kind === "answer";
  return (
    <div className="challenge-card cp-card" data-card-id={card.id} data-kind={card.kind}>
      <div className="card-quote">{card.trigger}</div>
      <div className="card-head">
        <span className={"cp-badge " + card.kind}>{answer ? T.AnswerBadge : T.MaterialsBadge}</span>
        {card.status === "streaming" && <span className="card-status streaming">{T.Thinking}</span>}
        {card.status === "error" && <span className="card-status error">{T.Failed}</span>}
      </div>
      <div className="card-body">
        {answer && card.status === "error" && <div className="card-error-body">{card.error || T.RequestFailed}</div>}
        {answer && card.status !== "error" && <Answer className="card-content markdown-body" text={card.content} growth={card.contentGrowth} />}
        {answer && card.status === "done" && card.error && <div className="card-error-body">{card.error}</div>}
        {!answer && (
          <ul className="cp-matches">
            {(card.matches ?? []).map((m, i) => (
              <li className="cp-match" key={i}>
                <span className="cp-match-title">{m.title}</span>
                <span className="cp-match-trust">{m.trust}</span>
                {m.excerpt !== "" && <div className="cp-match-excerpt">{m.excerpt}</div>}
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="card-actions">
        {answer && (
          <button type="button" className="card-btn" disabled={card.content === ""} onClick={() => void copyText(card.content)}>
            {T.Copy}
          </button>
        )}
        <button type="button" className="card-btn" onClick={onMute}>
          {T.MuteKind}
        </button>
        <button type="button" className="card-btn subtle" onClick={onDelete}>
          {T.Delete}
        </button>
      </div>
    </div>
  );
}

/// What the copilot tab draws and what its buttons do.
export interface CopilotTabProps {
  copilotCards: readonly CopilotCard[];
  copilotEnabled: boolean;
  onToggleCopilotEnabled: () => void;
  copilotMutedCount: number;
  onUnmuteCopilot: () => void;
  onMuteCopilotKind: (kind: string) => void;
  onDeleteCopilotCard: (card: CopilotCard) => void;
}

export function CopilotTab(props: CopilotTabProps) {
  const { copilotEnabled: on, copilotMutedCount: muted } = props;
  const cards = props.copilotCards;
  return (
    <div className="side-panel-body cp-body">
      <div className="cp-head">
        <button
          type="button"
          className={"cp-toggle" + (on ? " on" : "")}
          title={on ? T.TurnOffTip : T.TurnOnTip}
          onClick={props.onToggleCopilotEnabled}
        >
          {T.Name}
          <span className="cp-toggle-state">{on ? T.On : T.Off}</span>
        </button>
        {muted > 0 && (
          <button type="button" className="card-btn subtle" title={T.UnmuteTip} onClick={props.onUnmuteCopilot}>
            {T.mutedCount(muted)}
          </button>
        )}
      </div>
      {cards.length === 0 ? (
        <div className="sp-empty">
          <p>{T.Empty}</p>
        </div>
      ) : (
        [...cards]
          .reverse()
          .map((card) => (
            <CardView
              key={card.id}
              card={card}
              onMute={() => props.onMuteCopilotKind(card.kind)}
              onDelete={() => props.onDeleteCopilotCard(card)}
            />
          ))
      )}
    </div>
  );
}
