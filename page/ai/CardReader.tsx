/// The full-window reading view of one card, following it as it streams.

import { ModalFrame } from "../common/ModalFrame";
import { Answer } from "./Answer";
import { copyText } from "./clipboard";
import type { ReviewCard } from "./review";
import { ReasoningDisclosure } from "./ReviewCardView";
import * as T from "./texts";
import "./ai.css";

export interface CardReaderProps {
  card: ReviewCard;
  onClose: () => void;
}

export function CardReader({ card, onClose }: CardReaderProps) {

  return (
    <ModalFrame className="reading-overlay" onClose={onClose}>
      <div className="reading-modal" role="dialog" aria-label={card.promptName}>
        <div className="reading-head">
          <span className="reading-title">{card.promptName}</span>
          {card.status === "streaming" && <span className="card-status streaming">{T.Streaming}</span>}
          <span className="reading-head-space" />
          <button type="button" className="card-btn" disabled={card.content === ""} onClick={() => void copyText(card.content)}>
            {T.Copy}
          </button>
          <button type="button" className="card-btn" onClick={onClose}>
            {T.Close}
          </button>
        </div>
        <div className="reading-scroll">
          <blockquote className="reading-quote">{card.quote}</blockquote>
          {card.reasoning !== "" && <ReasoningDisclosure text={card.reasoning} className="card-reasoning" />}
          <Answer className="reading-content markdown-body" text={card.content} growth={card.contentGrowth} />
        </div>
      </div>
    </ModalFrame>
  );
}
