/// The side panel's "评审" tab: the answer cards of the open document,
/// newest first, or the hint of how to start a review.

import type { ReviewCard } from "./cards";
import { ReviewCardView, type CardActions } from "./ReviewCardView";
import * as T from "./texts";
import "./ai.css";

export interface ReviewListProps extends CardActions {
  cards: readonly ReviewCard[];
}

export function ReviewList(props: ReviewListProps) {
  const { cards } = props;
  if (cards.length === 0) {
    return (
      <div className="side-panel-body">
        <div className="sp-empty">
          <p>{T.EmptyReviews1}</p>
          <p>{T.EmptyReviews2}</p>
        </div>
      </div>
    );
  }
  return (
    <div className="side-panel-body">
      {[...cards].reverse().map((card) => (
        <ReviewCardView key={card.id} card={card} actions={props} />
      ))}
    </div>
  );
}
