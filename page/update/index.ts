export { updateFlow, DownloadProgress, type UpdaterPort } from "./flow";
export { updateFailureMessage } from "./messages";
export { DownloadPage } from "./settings";
export { updateFeature, updateFeatureWith } from "./feature";
