export { WordCountStatus } from "./WordCountStatus";
export { WordCounter, countMarkdown, countText, readingMinutes } from "./count";
