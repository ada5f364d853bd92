/// The update flow's setting: the web page where the current version can be
/// downloaded by hand, named in failure messages. A build may set its own
/// with VITE_QUILLBOX_DOWNLOAD_PAGE.

const configured = (import.meta as { env?: Record<string, string | undefined> }).env?.VITE_QUILLBOX_DOWNLOAD_PAGE;

export const DownloadPage: string = configured && configured.trim() ? configured.trim() : "https://quillbox.app/download";
