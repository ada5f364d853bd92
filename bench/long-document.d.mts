/// A long Chinese document of about `chars` characters, the same every run.
export function longDocument(chars: number): string;
