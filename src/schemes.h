#ifndef QUILLBOX_SCHEMES_H
#define QUILLBOX_SCHEMES_H

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

namespace quillbox {

/// The page's own origin: quillbox://localhost
inline constexpr char kPageScheme[] = "quillbox";
/// Local-file addresses: quillbox-file://localhost/<percent-encoded path>
inline constexpr char kLocalFileScheme[] = "quillbox-file";
inline constexpr char kPageOrigin[] = "quillbox://localhost";

/// Registers both schemes; must run before the QApplication exists.
void registerSchemes();

/// A page file by its absolute path, decompressed; nothing when unknown.
struct ServedFile {
    QByteArray mimeType;
    QByteArray body;
};
std::optional<ServedFile> lookupPageFile(const QString &path);

/// The type a local file is served with: its own, except that documents
/// able to run script are served as plain text.
QByteArray localFileType(const QString &path);

/// Serves the compiled-in page files.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

/// Serves any local file the page names through a local-file address.
class LocalFileSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

}  // namespace quillbox

#endif
