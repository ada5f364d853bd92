// Helpers shared by the Lark and clipboard command tests: environment
// changes undone at the end of a case, the test doubles' folder, case files
// and the argument records the doubles write.
#ifndef QUILLBOX_TESTS_NATIVE_TEST_LARK_SUPPORT_H
#define QUILLBOX_TESTS_NATIVE_TEST_LARK_SUPPORT_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

/// Test failures show texts as UTF-8 rather than as arrays of UTF-16 units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[';
    for (const QString &text : texts) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << ']';
}

namespace quillbox::testing {

/// Text from a UTF-8 literal.
inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

/// Sets (or, with no value, removes) an environment variable for the life of
/// the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

/// The folder holding the test `lark-cli` and `osascript`.
inline QString fixturesDir()
{
    return QStringLiteral(QUILLBOX_SOURCE_DIR) + QStringLiteral("/tests/fixtures");
}

/// The search path with `first` in front of the one the tests started with.
inline QByteArray pathWithFirst(const QString &first)
{
    return QFile::encodeName(first) + ':' + qgetenv("PATH");
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The calls a test double recorded in `path`: each the list of its arguments.
inline QList<QStringList> recordedCalls(const QString &path)
{
    QList<QStringList> calls;
    for (const QByteArray &record : readFile(path).split('\x1e')) {
        if (record.isEmpty())
            continue;
        QStringList arguments;
        QList<QByteArray> parts = record.split('\0');
        parts.removeLast();  // every argument ends with NUL
        for (const QByteArray &part : parts)
            arguments << QString::fromUtf8(part);
        calls << arguments;
    }
    return calls;
}

/// Deletes every file of a case folder so the next case starts clean.
inline void clearFolder(const QString &path)
{
    QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

}  // namespace quillbox::testing

#endif
