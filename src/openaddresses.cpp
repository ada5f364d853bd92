/*
 * Converts between command-line arguments, file addresses and local paths. Arguments become file
 * URLs, with relative names resolved against the given folder; URLs become decoded paths, and
 * those that do not name a local file are dropped silently. The results keep the input order and
 * any duplicates.
 */
#include "openaddresses.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace quillbox {

QStringList openAddressesToPaths(const QList<QUrl> &addresses)
{
    QStringList paths;
    for (const QUrl &url : addresses) {
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            continue;
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            continue;
        // The fully encoded form is plain ASCII, so toLatin1 loses nothing.
        const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
        if (!encoded.startsWith('/'))
            continue;
        // Decode to bytes first, then to text with replacement characters,
        // so a path that is not valid UTF-8 still arrives, marked.
        const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
        QStringDecoder decoder(QStringDecoder::Utf8);
        paths << QString(decoder(bytes));
    }
    return paths;
}

QList<QUrl> argumentsToAddresses(const QStringList &arguments, const QString &cwd)
{
    QList<QUrl> out;
    for (const QString &arg : arguments) {
        // A leading dash marks an option, so a file named "-a.md" has to be given as "./-a.md".
        if (arg.isEmpty() || arg.startsWith('-'))
            continue;
        if (arg.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            out << QUrl(arg);
            continue;
        }
        // With cwd "/home/docs", the argument "../b.md" becomes "/home/docs/../b.md" and is then
        // cleaned to "/home/b.md".
        const QString absolute = QDir::isAbsolutePath(arg) ? arg : QDir(cwd).absoluteFilePath(arg);
        out << QUrl::fromLocalFile(QDir::cleanPath(absolute));
    }
    return out;
}

}  // namespace quillbox
