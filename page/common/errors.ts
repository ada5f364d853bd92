/// The text of a failure: an error's message, or the value itself (the
/// shell reports plain strings).
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
