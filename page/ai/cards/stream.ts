/// A streaming answer reaching its card: the reasoning and content pieces
/// that arrive between two card updates are gathered and added to the card
/// together, once per scheduled update, so the card is redrawn a few times
/// a second however fast the pieces come; what is still gathered when the
/// stream ends is added at once.

/// How a text last grew: it is `from` with `added` at its end. A view of a
/// long answer reads only what was added: reading the whole answer after
/// each update would copy all of it, since a string joined piece by piece
/// is made one piece of memory when it is first read (about 10 ms for a
/// 5 MB answer).
export interface TextGrowth {
  from: string;
  added: string;
}

export interface StreamedText {
  content: string;
  reasoning: string;
  /// How `content` last grew, when an update of its stream added to it.
  contentGrowth?: TextGrowth;
}

export interface CardStream {
  reasoning(piece: string): void;
  content(piece: string): void;
  /// Adds what is gathered now; called when the stream ends or fails, before the card's last change.
  flush(): void;
}

/// `change` edits the card (and does nothing once the card is no longer the
/// one being streamed into); `schedule` runs the next update.
export function streamIntoCard<T extends StreamedText>(
  change: (edit: (card: T) => T) => void,
  schedule: (run: () => void) => void,
): CardStream {
  let content = "";
  let reasoning = "";
  let pending = false;
  const flush = () => {
    pending = false;
    if (!content && !reasoning) return;
    const [c, r] = [content, reasoning];
    content = reasoning = "";
    change((old) =>
      c
        ? { ...old, content: old.content + c, contentGrowth: { from: old.content, added: c }, reasoning: old.reasoning + r }
        : { ...old, reasoning: old.reasoning + r },
    );
  };
  const later = () => {
    if (pending) return;
    pending = true;
    schedule(flush);
  };
  return {
    reasoning(piece) {
      reasoning += piece;
      later();
    },
    content(piece) {
      content += piece;
      later();
    },
    flush,
  };
}
