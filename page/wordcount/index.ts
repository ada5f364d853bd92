export { WordCountStatus } from "./WordCountStatus";
export { countInSlices, countMarkdown, countText, readingMinutes } from "../common/count";
