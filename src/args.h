#ifndef QUILLBOX_ARGS_H
#define QUILLBOX_ARGS_H

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillbox {

/// Reads named request arguments with their types checked. The first
/// missing or mistyped argument is remembered in `error()`.
class Args {
public:
    explicit Args(const QJsonObject &object) : m_object(object) {}

    std::optional<QString> string(const QString &key);
    std::optional<QString> optionalString(const QString &key, const QString &fallback = {});
    std::optional<bool> boolean(const QString &key);
    std::optional<bool> optionalBoolean(const QString &key, bool fallback);
    std::optional<qint64> integer(const QString &key);
    std::optional<QJsonObject> optionalObject(const QString &key);
    std::optional<QJsonArray> optionalArray(const QString &key);

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }

private:
    void fail(const QString &key, const char *expected);

    QJsonObject m_object;
    QString m_error;
};

/// The string at `key` as a path; paths from the page must be absolute (a
/// relative one would resolve against wherever the process happened to
/// start). On a missing or relative path: none, with `error` set when the
/// path was there but relative (a missing one leaves it to `args`).
std::optional<QString> absolutePath(Args &args, const QString &key, QString *error);

/// The optional string at `key` as a path: absent or empty gives "", any
/// other must be absolute. None on a mistyped or relative one, with `error`
/// set when it was relative (a mistyped one leaves it to `args`).
std::optional<QString> optionalAbsolutePath(Args &args, const QString &key, QString *error);

/// The array of paths at "paths", each absolute, at most `most` of them
/// (`tooMany` says so otherwise), in the order given. On anything else:
/// none, with `error` set.
std::optional<QStringList> absolutePaths(const QJsonObject &object, qsizetype most, const QString &tooMany,
                                         QString *error);

}  // namespace quillbox

#endif
