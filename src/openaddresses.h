#ifndef QUILLBOX_OPENADDRESSES_H
#define QUILLBOX_OPENADDRESSES_H

#include <QList>
#include <QStringList>
#include <QUrl>

namespace quillbox {

/// The file-system paths of the addresses the system asked us to open, in
/// order: file addresses with no host or "localhost", percent-decoded;
/// everything else is skipped.
QStringList openAddressesToPaths(const QList<QUrl> &addresses);

/// Command-line arguments naming files (plain paths, relative to `cwd`, or
/// file addresses) as addresses; options (leading "-") are skipped.
QList<QUrl> argumentsToAddresses(const QStringList &arguments, const QString &cwd);

}  // namespace quillbox

#endif
