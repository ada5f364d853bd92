/// A long Chinese document of about `chars` characters, the same every run.
export function longDocument(chars: number): string;
/// A Chinese novel of about `chars` characters in short paragraphs of dialogue.
export function novelDocument(chars: number): string;
