export * from "./model";
export * from "./run";
export * from "./schedule";
export * from "./stream";
export * from "./retry";
