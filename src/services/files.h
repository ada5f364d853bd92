#ifndef QUILLBOX_SERVICES_FILES_H
#define QUILLBOX_SERVICES_FILES_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace quillbox::files {

enum class WriteMode { CreateOrReplace, CreateOnly };

/// Writes `data` so that a crash at any moment leaves either the old file
/// or the new one, never a mix: a temporary file beside the target is
/// written, flushed to disk and renamed over it. A symlink is written
/// through to its target; an existing file keeps its permissions.
/// CreateOnly fails, without a race, when the target exists.
/// Returns an error text, or nothing on success.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &data, WriteMode mode);

/// Renames without ever replacing an existing target.
std::optional<QString> renameNoReplace(const QString &from, const QString &to);

/// Reads a whole file as UTF-8 text; invalid UTF-8 is an error, so that a
/// file in another encoding is never silently rewritten as replacement marks.
std::optional<QString> readText(const QString &path, QString *error);

/// A document's text and the encoding it was read in.
struct Document {
    QString text;
    QString encoding;  ///< "UTF-8", "GB18030" or "Big5"
};

/// Reads a document. UTF-8 first, a byte order mark kept as U+FEFF so that
/// it can be written back; a file that is not UTF-8 is read as GB18030 and
/// then as Big5, each only when it decodes the whole file cleanly (no
/// invalid sequence, nothing in the private use area). Anything else is
/// today's error.
std::optional<Document> readDocument(const QString &path, QString *error);

/// `bytes` decoded by the first of UTF-8, GB18030 and Big5 that reads all
/// of it cleanly, or nothing.
std::optional<Document> decodeDocument(const QByteArray &bytes);

struct Entry {
    QString name;
    bool isFile = false;
    bool isDirectory = false;
};
/// Whether `writeAtomically` may replace the file at `path` (followed
/// through its links): the file's own write bit allows it, and so does its
/// folder's, since the new text is written to a temporary file there and
/// renamed over the old one. A file that is not there yet counts by its folder.
bool mayReplace(const QString &path);

std::optional<QList<Entry>> listFolder(const QString &path, QString *error);

/// Whether `path`, followed through every link, lies inside `folder`
/// (itself followed through its links). For a path that does not exist yet,
/// the folder it would be made in decides. Used for what the program reads
/// in bulk or writes on its own within a workspace, which a link must not
/// lead elsewhere.
bool resolvesInside(const QString &path, const QString &folder);

/// The error text for a path `resolvesInside` refused.
QString outsideError(const QString &path);

std::optional<QString> makeFolder(const QString &path, bool recursive);
std::optional<QString> removePath(const QString &path, bool recursive);

}  // namespace quillbox::files

#endif
