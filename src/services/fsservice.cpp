#include "services/fsservice.h"

#include "args.h"
#include "services/files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace quillbox {

namespace {

Result fromError(const std::optional<QString> &error)
{
    return error ? Result::failure(*error) : Result::success();
}

/// Paths from the page must be absolute; a relative one would resolve
/// against wherever the process happened to start.
std::optional<QString> absolutePath(Args &args, const QString &key, QString *error)
{
    std::optional<QString> path = args.string(key);
    if (!path)
        return std::nullopt;
    if (path->isEmpty() || !QDir::isAbsolutePath(*path)) {
        *error = QStringLiteral("路径必须是绝对路径：%1").arg(*path);
        return std::nullopt;
    }
    return path;
}

}  // namespace

void FsService::handle(const QString &op, const QJsonObject &object, const Responder &respond)
{
    static const QStringList provided = {"readTextFile", "writeTextFile", "writeFile", "mkdir",
                                         "readDir", "rename", "remove"};
    if (!provided.contains(op))
        return respond(Result::failure(QStringLiteral("此程序不提供该操作：fs.%1").arg(op)));
    Args args(object);
    QString error;
    const QString primaryKey = op == QLatin1String("rename") ? QStringLiteral("from") : QStringLiteral("path");
    const std::optional<QString> path = absolutePath(args, primaryKey, &error);
    if (!path) {
        respond(Result::failure(args.failed() ? args.error() : error));
        return;
    }

    if (op == QLatin1String("readTextFile")) {
        const std::optional<QString> text = files::readText(*path, &error);
        respond(text ? Result::success(*text) : Result::failure(error));
    } else if (op == QLatin1String("writeTextFile")) {
        const std::optional<QString> contents = args.string("contents");
        const std::optional<bool> createNew = args.optionalBoolean("createNew", false);
        if (args.failed())
            return respond(Result::failure(args.error()));
        respond(fromError(files::writeAtomically(
            *path, contents->toUtf8(),
            *createNew ? files::WriteMode::CreateOnly : files::WriteMode::CreateOrReplace)));
    } else if (op == QLatin1String("writeFile")) {
        const std::optional<QString> data = args.string("data");
        const std::optional<bool> createNew = args.optionalBoolean("createNew", false);
        if (args.failed())
            return respond(Result::failure(args.error()));
        auto decoded = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return respond(Result::failure(QStringLiteral("参数 data 不是有效的 Base64")));
        respond(fromError(files::writeAtomically(
            *path, *decoded, *createNew ? files::WriteMode::CreateOnly : files::WriteMode::CreateOrReplace)));
    } else if (op == QLatin1String("mkdir")) {
        const std::optional<bool> recursive = args.optionalBoolean("recursive", true);
        if (args.failed())
            return respond(Result::failure(args.error()));
        respond(fromError(files::makeFolder(*path, *recursive)));
    } else if (op == QLatin1String("readDir")) {
        const auto entries = files::listFolder(*path, &error);
        if (!entries)
            return respond(Result::failure(error));
        QJsonArray list;
        for (const files::Entry &e : *entries)
            list.append(QJsonObject{{"name", e.name}, {"isFile", e.isFile}, {"isDirectory", e.isDirectory}});
        respond(Result::success(list));
    } else if (op == QLatin1String("rename")) {
        const std::optional<QString> to = absolutePath(args, "to", &error);
        if (!to)
            return respond(Result::failure(args.failed() ? args.error() : error));
        respond(fromError(files::renameNoReplace(*path, *to)));
    } else if (op == QLatin1String("remove")) {
        const std::optional<bool> recursive = args.optionalBoolean("recursive", false);
        if (args.failed())
            return respond(Result::failure(args.error()));
        respond(fromError(files::removePath(*path, *recursive)));
    } else {
        respond(Result::failure(QStringLiteral("此程序不提供该操作：fs.%1").arg(op)));
    }
}

}  // namespace quillbox
