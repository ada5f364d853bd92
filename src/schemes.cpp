/*
 * Gives the web engine two custom URL schemes and answers requests on them, one from
 * Brotli-compressed page files compiled into the program, the other from files on disk.
 * Registration has to come first; from then on the engine hands a request to a handler's
 * requestStarted. Both handlers accept only the host localhost, look the content up by path, and
 * end the job with either one reply or one fail. The device given to reply is a child of the job,
 * so it lives as long as the request.
 */
#include "schemes.h"

#include "pagefiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <brotli/decode.h>
#include <cstring>

namespace quillbox {

void registerSchemes()
{
    QWebEngineUrlScheme page(kPageScheme);
    page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    page.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(page);

    QWebEngineUrlScheme files(kLocalFileScheme);
    files.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    files.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(files);
}

std::optional<ServedFile> lookupPageFile(const QString &requested)
{
    // The match is exact and case-sensitive. Only an empty path or "/" falls back to the index
    // page; an unknown path yields nothing.
    const QByteArray path = (requested.isEmpty() || requested == QLatin1String("/"))
        ? QByteArray("/index.html") : requested.toUtf8();
    const PageFile *files = pageFiles();
    for (std::size_t i = 0; i < pageFileCount(); ++i) {
        if (std::strcmp(files[i].path, path.constData()) != 0)
            continue;
        QByteArray body(static_cast<qsizetype>(files[i].rawSize), Qt::Uninitialized);
        // Goes in as the capacity of the body and comes back as the number of bytes written. The
        // body starts uninitialized, so a count other than rawSize is rejected rather than serving
        // bytes that were never filled.
        size_t decodedSize = files[i].rawSize;
        const BrotliDecoderResult r = BrotliDecoderDecompress(
            files[i].size, pageBlob() + files[i].offset, &decodedSize,
            reinterpret_cast<uint8_t *>(body.data()));
        if (r != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != files[i].rawSize)
            return std::nullopt;
        return ServedFile{files[i].mimeType, body};
    }
    return std::nullopt;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String("localhost")) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    std::optional<ServedFile> file = lookupPageFile(url.path());
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(file->body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(file->mimeType, buffer);
}

void LocalFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    // Decoding turns "/a%20b.md" into "/a b.md", the name as it stands on disk.
    const QString path = url.path(QUrl::FullyDecoded);
    if (url.host() != QLatin1String("localhost") || !path.startsWith('/')) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // Parented to the job before the checks, so the failure path needs no delete of its own.
    auto *file = new QFile(path, job);
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(localFileType(path), file);
}

QByteArray localFileType(const QString &path)
{
    // Documents that can carry script (HTML, XHTML, XML) are served as plain
    // text. SVG keeps its type so that it shows as an image; the page never
    // lets a local file load as a document, where its script would run.
    static const QMimeDatabase mimeDb;
    const QMimeType type = mimeDb.mimeTypeForFile(path);
    // SVG has to be tested first: it descends from XML, so the inherits checks below would turn it
    // into plain text.
    if (type.name() == QLatin1String("image/svg+xml"))
        return type.name().toUtf8();
    if (type.inherits(QStringLiteral("text/html")) || type.inherits(QStringLiteral("application/xml"))
        || type.name() == QLatin1String("text/html") || type.name() == QLatin1String("application/xml")
        || type.name() == QLatin1String("application/xhtml+xml"))
        return QByteArrayLiteral("text/plain");
    return type.name().toUtf8();
}

}  // namespace quillbox
