/*
 * Turns loosely typed request JSON into checked C++ values. The getters return none for a value
 * they refuse and record why through fail(), while the optional ones turn an absent or null value
 * into a default. absolutePath() and optionalAbsolutePath() build on them and report a relative
 * path through their own pointer, so a caller that gets none has two places to look for the
 * reason. absolutePaths() reads the object directly and reports through its pointer alone.
 */
#include "args.h"

#include <QDir>
#include <QJsonArray>
#include <cmath>

namespace quillbox {

namespace {

QString relativePathError(const QString &path)
{
    return QStringLiteral("路径必须是绝对路径：%1").arg(path);
}

}  // namespace

void Args::fail(const QString &key, const char *expected)
{
    // Later failures do not overwrite the first, so a caller can read several arguments and check
    // once at the end. A null under a required key is present, so it is reported as mistyped and
    // not as missing.
    if (m_error.isEmpty()) {
        m_error = m_object.contains(key)
            ? QStringLiteral("参数 %1 的类型不对：应为 %2").arg(key, QLatin1String(expected))
            : QStringLiteral("缺少参数 %1（%2）").arg(key, QLatin1String(expected));
    }
}

std::optional<QString> Args::string(const QString &key)
{
    const QJsonValue v = m_object.value(key);
    if (!v.isString()) {
        fail(key, "string");
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QString> Args::optionalString(const QString &key, const QString &fallback)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    // A present value of the wrong type does not fall back: null gives the fallback, but 5 is
    // recorded as an error and gives none.
    return string(key);
}

std::optional<bool> Args::boolean(const QString &key)
{
    const QJsonValue v = m_object.value(key);
    if (!v.isBool()) {
        fail(key, "boolean");
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<bool> Args::optionalBoolean(const QString &key, bool fallback)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    return boolean(key);
}

std::optional<qint64> Args::integer(const QString &key)
{
    const QJsonValue v = m_object.value(key);
    const double d = v.toDouble(std::nan(""));
    // JSON has one number type, so 3.0 passes as 3 and 3.5 is refused. The bound keeps the cast
    // exact, since larger doubles can no longer tell neighbouring integers apart.
    if (!v.isDouble() || std::isnan(d) || d != std::floor(d) || std::fabs(d) > 9007199254740991.0) {
        fail(key, "integer");
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

std::optional<QJsonObject> Args::optionalObject(const QString &key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return QJsonObject();
    if (!v.isObject()) {
        fail(key, "object");
        return std::nullopt;
    }
    return v.toObject();
}

std::optional<QJsonArray> Args::optionalArray(const QString &key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return QJsonArray();
    if (!v.isArray()) {
        fail(key, "array");
        return std::nullopt;
    }
    return v.toArray();
}

/// Paths from the page must be absolute; a relative one would resolve
/// against wherever the process happened to start.
std::optional<QString> absolutePath(Args &args, const QString &key, QString *error)
{
    std::optional<QString> path = args.string(key);
    if (!path)
        return std::nullopt;
    // An empty string is refused here, whereas optionalAbsolutePath() lets it through as "no path
    // given".
    if (path->isEmpty() || !QDir::isAbsolutePath(*path)) {
        *error = relativePathError(*path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> optionalAbsolutePath(Args &args, const QString &key, QString *error)
{
    std::optional<QString> path = args.optionalString(key);
    if (!path)
        return std::nullopt;
    if (!path->isEmpty() && !QDir::isAbsolutePath(*path)) {
        *error = relativePathError(*path);
        return std::nullopt;
    }
    return path;
}

std::optional<QStringList> absolutePaths(const QJsonObject &object, qsizetype most, const QString &tooMany,
                                         QString *error)
{
    const QJsonValue value = object.value(QLatin1String("paths"));
    if (!value.isArray()) {
        *error = value.isUndefined() ? QStringLiteral("缺少参数 paths（array）")
                                     : QStringLiteral("参数 paths 的类型不对：应为 array");
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    // The count is checked before any item is looked at, so an overlong list is refused without
    // walking it.
    if (array.size() > most) {
        *error = tooMany;
        return std::nullopt;
    }
    QStringList paths;
    for (const QJsonValue &item : array) {
        const QString path = item.toString();
        // One bad item refuses the whole list. An item that is not a string reads as "", so its
        // message ends without a path.
        if (!item.isString() || path.isEmpty() || !QDir::isAbsolutePath(path)) {
            *error = relativePathError(path);
            return std::nullopt;
        }
        paths.append(path);
    }
    return paths;
}

}  // namespace quillbox
