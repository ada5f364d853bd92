#include "services/fsservice.h"

#include "args.h"
#include "services/files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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
        enqueue(*path, [p = *path]() {
            QString readError;
            const std::optional<QString> text = files::readText(p, &readError);
            return text ? Result::success(*text) : Result::failure(readError);
        }, respond);
    } else if (op == QLatin1String("writeTextFile") || op == QLatin1String("writeFile")) {
        const bool text = op == QLatin1String("writeTextFile");
        const std::optional<QString> contents = args.string(text ? "contents" : "data");
        const std::optional<bool> createNew = args.optionalBoolean("createNew", false);
        if (args.failed())
            return respond(Result::failure(args.error()));
        QByteArray bytes;
        if (text) {
            bytes = contents->toUtf8();
        } else {
            auto decoded = QByteArray::fromBase64Encoding(contents->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return respond(Result::failure(QStringLiteral("参数 data 不是有效的 Base64")));
            bytes = *decoded;
        }
        const files::WriteMode mode = *createNew ? files::WriteMode::CreateOnly : files::WriteMode::CreateOrReplace;
        enqueue(*path, [p = *path, bytes, mode]() { return fromError(files::writeAtomically(p, bytes, mode)); },
                respond);
    } else if (op == QLatin1String("mkdir")) {
        const std::optional<bool> recursive = args.optionalBoolean("recursive", true);
        if (args.failed())
            return respond(Result::failure(args.error()));
        enqueue(*path, [p = *path, r = *recursive]() { return fromError(files::makeFolder(p, r)); }, respond);
    } else if (op == QLatin1String("readDir")) {
        enqueue(*path, [p = *path]() {
            QString listError;
            const auto entries = files::listFolder(p, &listError);
            if (!entries)
                return Result::failure(listError);
            QJsonArray list;
            for (const files::Entry &e : *entries)
                list.append(QJsonObject{{"name", e.name}, {"isFile", e.isFile}, {"isDirectory", e.isDirectory}});
            return Result::success(list);
        }, respond);
    } else if (op == QLatin1String("rename")) {
        const std::optional<QString> to = absolutePath(args, "to", &error);
        if (!to)
            return respond(Result::failure(args.failed() ? args.error() : error));
        enqueue(*path, [from = *path, t = *to]() { return fromError(files::renameNoReplace(from, t)); }, respond);
    } else if (op == QLatin1String("remove")) {
        const std::optional<bool> recursive = args.optionalBoolean("recursive", false);
        if (args.failed())
            return respond(Result::failure(args.error()));
        enqueue(*path, [p = *path, r = *recursive]() { return fromError(files::removePath(p, r)); }, respond);
    } else {
        respond(Result::failure(QStringLiteral("此程序不提供该操作：fs.%1").arg(op)));
    }
}

void FsService::enqueue(const QString &path, std::function<Result()> work, const Responder &respond)
{
    std::deque<Job> &queue = m_queues[path];
    queue.push_back({std::move(work), respond});
    if (queue.size() == 1)
        startNext(path);
}

void FsService::startNext(const QString &path)
{
    const auto found = m_queues.find(path);
    if (found == m_queues.end() || found->empty())
        return;
    QtConcurrent::run(m_pool, found->front().work).then(&m_context, [this, path](const Result &result) {
        auto queue = m_queues.find(path);
        if (queue == m_queues.end() || queue->empty())
            return;
        const Responder respond = queue->front().respond;
        queue->pop_front();
        if (queue->empty())
            m_queues.erase(queue);
        else
            startNext(path);
        respond(result);
    });
}

}  // namespace quillbox
