export { FindBar } from "./FindBar";
export { findFor, type FindView } from "./shell-wiring";
export { findPlugin } from "./plugin";
