/*
 * Turns JSON requests into file work on a thread pool. A handler first checks its arguments on the
 * calling thread and answers a bad request at once; otherwise it hands a work function to enqueue,
 * which holds it until earlier requests on the same paths have answered. The queues in m_queues
 * are the shared state: enqueue adds to them and the continuation in start removes from them.
 * Neither takes a lock, so both must run on the thread m_context lives in. Work functions run on
 * pool threads and therefore capture copies of their values, not the service.
 */
#include "services/fsservice.h"

#include "args.h"
#include "bridge.h"
#include "services/files.h"
#include "services/foldertree.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace quillbox {

namespace {

// Here a value means failure: functions such as writeAtomically return an error text or nothing.
// readText and listFolder work the other way round, their value being the result, so they must not
// be passed through this.
Result fromError(const std::optional<QString> &error)
{
    return error ? Result::failure(*error) : Result::success();
}


/// The paths of a bulk read, each once: absolute, and no more of them
/// than one request takes.
std::optional<QStringList> bulkPaths(const QJsonObject &object, QString *error)
{
    const std::optional<QStringList> given =
        absolutePaths(object, FsService::kMaxBulkPaths,
                      QStringLiteral("一次最多读取 %1 个文件").arg(FsService::kMaxBulkPaths), error);
    if (!given)
        return std::nullopt;
    QStringList paths;
    QSet<QString> seen;
    // The set answers "seen before?" while the list keeps the order of first appearance: a, b, a
    // becomes a, b. Job relies on this, because a path named twice would put the job behind itself
    // in that path's queue, and it would never start.
    for (const QString &path : *given) {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    return paths;
}

/// Each path's text; a file that cannot be read as text counts as empty,
/// and so does one that a link leads out of `within` when that is given.
/// Texts that together would pass what the bridge takes in one message
/// fail the whole read, so the caller can read them in smaller parts.
Result readTexts(const QStringList &paths, const QString &within)
{
    constexpr qsizetype budget = Bridge::kMaxRequestBytes / 3;  // UTF-16 units: at most 3 bytes each
    QJsonObject texts;
    qsizetype total = 0;
    for (const QString &path : paths) {
        QString unused;
        const bool allowed = within.isEmpty() || files::resolvesInside(path, within);
        // The reason for a failed read is dropped on purpose here, so one unreadable file does not
        // cost the caller the others.
        const QString text = allowed ? files::readText(path, &unused).value_or(QString()) : QString();
        // size() counts UTF-16 units, not bytes: ten Chinese characters add 10 to the total and
        // take 30 bytes as UTF-8, which is why the budget is a third of the byte limit. The check
        // follows each file, so reading stops at the first one that passes the budget.
        total += text.size();
        if (total > budget)
            return Result::failure(QStringLiteral("要读取的文本过多：请分批读取"));
        texts.insert(path, text);
    }
    return Result::success(texts);
}

/// The limits of a tree listing as the page gives them.
std::optional<files::TreeLimits> treeLimits(const QJsonObject &object, QString *error)
{
    Args args(object);
    const std::optional<qint64> depth = args.integer("depth");
    const std::optional<QJsonArray> skip = args.optionalArray("skipNames");
    const std::optional<bool> hidden = args.optionalBoolean("skipHidden", false);
    // One check covers the three reads above; only after it may the optionals be dereferenced.
    if (args.failed()) {
        *error = args.error();
        return std::nullopt;
    }
    // The range is checked on the 64-bit value, before the cast to int below could cut it down.
    // Both ends are allowed: 0 lists the root's own items and enters no folder, 8 is the deepest,
    // 9 is refused.
    if (*depth < 0 || *depth > FsService::kMaxTreeDepth) {
        *error = QStringLiteral("参数 depth 应在 0 到 %1 之间").arg(FsService::kMaxTreeDepth);
        return std::nullopt;
    }
    files::TreeLimits limits{int(*depth), {}, *hidden};
    // Names are later matched whole and with case. An item that is not a string turns into an
    // empty name, which matches no folder.
    for (const QJsonValue &name : *skip)
        limits.skipNames.insert(name.toString());
    return limits;
}

}  // namespace

std::span<const FsService::Operation> FsService::operationTable()
{
    // Static because the returned span only points at the array and must stay valid after the
    // call.
    static const Operation table[] = {
        {"readTextFile", &FsService::readTextFile},
        {"readDocument", &FsService::readDocument},
        {"readTextFiles", &FsService::readTextFiles},
        {"writeTextFile", &FsService::writeTextFile},
        {"writeFile", &FsService::writeFile},
        {"mkdir", &FsService::mkdir},
        {"readDir", &FsService::readDir},
        {"listTree", &FsService::listTree},
        {"rename", &FsService::rename},
        {"remove", &FsService::remove},
    };
    return table;
}

// On failure this has already responded, so a caller that gets nothing must simply return;
// responding again would answer the request twice. An empty `within` in the result stands for no
// limit, which is how the work functions test it.
std::optional<FsService::Target> FsService::target(Args &args, const QString &pathKey, const Responder &respond)
{
    // The optional `within` folder: when given, the request only reads or
    // writes what lies inside it once every link is followed.
    QString error;
    const std::optional<QString> within = optionalAbsolutePath(args, "within", &error);
    if (!within) {
        respond(Result::failure(args.failed() ? args.error() : error));
        return std::nullopt;
    }
    // The bulk read has no single path: it passes an empty key and takes its list from bulkPaths.
    if (pathKey.isEmpty())
        return Target{{}, *within};
    const std::optional<QString> path = absolutePath(args, pathKey, &error);
    if (!path) {
        respond(Result::failure(args.failed() ? args.error() : error));
        return std::nullopt;
    }
    return Target{*path, *within};
}

void FsService::readTextFiles(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QString(), respond);
    if (!t)
        return;
    QString error;
    const std::optional<QStringList> paths = bulkPaths(object, &error);
    if (!paths)
        return respond(Result::failure(error));
    // The job joins the queue of each path in the list, so one slow earlier write to any of them
    // delays the whole read.
    enqueue(*paths, [p = *paths, w = t->within]() { return readTexts(p, w); }, respond);
}

void FsService::readDocument(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    // Text and the writable flag are gathered in the same job, so no other queued request for this
    // path can run between them.
    enqueue({t->path}, [p = t->path]() {
        QString readError;
        const std::optional<files::Document> document = files::readDocument(p, &readError);
        if (!document)
            return Result::failure(readError);
        return Result::success(QJsonObject{
            {"text", document->text}, {"encoding", document->encoding}, {"writable", files::mayReplace(p)}});
    }, respond);
}

void FsService::readTextFile(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    // Links are followed when the job runs, not when the request arrives, since an earlier request
    // in the queue may change where the path leads. It also keeps that disk access off the calling
    // thread.
    enqueue({t->path}, [p = t->path, w = t->within]() {
        if (!w.isEmpty() && !files::resolvesInside(p, w))
            return Result::failure(files::outsideError(p));
        QString readError;
        const std::optional<QString> text = files::readText(p, &readError);
        return text ? Result::success(*text) : Result::failure(readError);
    }, respond);
}

void FsService::writeTextFile(const QJsonObject &object, const Responder &respond)
{
    write(object, true, respond);
}

void FsService::writeFile(const QJsonObject &object, const Responder &respond)
{
    write(object, false, respond);
}

// Shared by both write operations. `text` picks the argument and its form: "contents" is stored as
// UTF-8, "data" is Base64 for raw bytes.
void FsService::write(const QJsonObject &object, bool text, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    const std::optional<QString> contents = args.string(text ? "contents" : "data");
    const std::optional<bool> createNew = args.optionalBoolean("createNew", false);
    if (args.failed())
        return respond(Result::failure(args.error()));
    QByteArray bytes;
    if (text) {
        bytes = contents->toUtf8();
    } else {
        // Without the abort option Qt skips invalid characters and decodes the rest, so damaged
        // input would be saved as different bytes. Decoding before enqueue means a refused request
        // never takes a place in the queue.
        auto decoded = QByteArray::fromBase64Encoding(contents->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return respond(Result::failure(QStringLiteral("参数 data 不是有效的 Base64")));
        bytes = *decoded;
    }
    // Replacing is the default; with createNew an existing target makes the write fail.
    const files::WriteMode mode = *createNew ? files::WriteMode::CreateOnly : files::WriteMode::CreateOrReplace;
    enqueue({t->path}, [p = t->path, bytes, mode, w = t->within]() {
        if (!w.isEmpty() && !files::resolvesInside(p, w))
            return Result::failure(files::outsideError(p));
        return fromError(files::writeAtomically(p, bytes, mode));
    }, respond);
}

void FsService::mkdir(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    // Recursive unless the request says otherwise, the opposite of remove.
    const std::optional<bool> recursive = args.optionalBoolean("recursive", true);
    if (args.failed())
        return respond(Result::failure(args.error()));
    enqueue({t->path}, [p = t->path, r = *recursive]() { return fromError(files::makeFolder(p, r)); }, respond);
}

void FsService::readDir(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    enqueue({t->path}, [p = t->path, w = t->within]() {
        if (!w.isEmpty() && !files::resolvesInside(p, w))
            return Result::failure(files::outsideError(p));
        QString listError;
        const auto entries = files::listFolder(p, &listError);
        if (!entries)
            return Result::failure(listError);
        QJsonArray list;
        // With `within` given, each item is resolved too, since a link inside the folder may lead
        // out: in /w, an item linking to /etc is left out of the answer, not reported as an error.
        for (const files::Entry &e : *entries)
            if (w.isEmpty() || files::resolvesInside(p + QLatin1Char('/') + e.name, w))
                list.append(QJsonObject{{"name", e.name}, {"isFile", e.isFile}, {"isDirectory", e.isDirectory}});
        return Result::success(list);
    }, respond);
}

void FsService::listTree(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    QString error;
    // Limits are settled before queueing, so a bad depth is answered without waiting for earlier
    // work on the root.
    const std::optional<files::TreeLimits> limits = treeLimits(object, &error);
    if (!limits)
        return respond(Result::failure(error));
    enqueue({t->path}, [p = t->path, l = *limits]() {
        QString listError;
        const std::optional<QString> tree = files::listFolderTree(p, l, &listError);
        return tree ? Result::success(*tree) : Result::failure(listError);
    }, respond);
}

void FsService::rename(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("from"), respond);
    if (!t)
        return;
    QString error;
    const std::optional<QString> to = absolutePath(args, "to", &error);
    if (!to)
        return respond(Result::failure(args.failed() ? args.error() : error));
    enqueue({t->path}, [from = t->path, to = *to]() { return fromError(files::renameNoReplace(from, to)); }, respond);
}

void FsService::remove(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Target> t = target(args, QStringLiteral("path"), respond);
    if (!t)
        return;
    const std::optional<bool> recursive = args.optionalBoolean("recursive", false);
    if (args.failed())
        return respond(Result::failure(args.error()));
    enqueue({t->path}, [p = t->path, r = *recursive]() { return fromError(files::removePath(p, r)); }, respond);
}

// `waiting` counts the queues where another job stands ahead. A read of a and b that arrives
// behind a write to a and a write to b gets 2; each write that finishes takes off 1, and the read
// starts at 0. A job with nothing ahead of it starts right here.
void FsService::enqueue(const QStringList &paths, std::function<Result()> work, const Responder &respond)
{
    auto job = std::make_shared<Job>(Job{paths, std::move(work), respond});
    for (const QString &path : paths) {
        std::deque<std::shared_ptr<Job>> &queue = m_queues[path];
        queue.push_back(job);
        if (queue.size() > 1)
            ++job->waiting;
    }
    if (job->waiting == 0)
        start(job);
}

void FsService::start(const std::shared_ptr<Job> &job)
{
    // The continuation holds the job by shared pointer, as its queue entries are removed while it
    // runs. Tying it to m_context means it is not run once the service is gone, so `this` stays
    // valid inside it.
    QtConcurrent::run(m_pool, job->work).then(&m_context, [this, job](const Result &result) {
        // Answered before anything behind it starts: a continuation may run
        // at once when its work is already done, and would answer first.
        job->respond(result);
        // The job stands first in each of its queues; whoever stands next
        // may start once it stands first everywhere.
        for (const QString &path : job->paths) {
            // Looked up afresh for each path, because a start further down may already have
            // changed m_queues.
            auto queue = m_queues.find(path);
            if (queue == m_queues.end() || queue->empty() || queue->front() != job)
                continue;
            queue->pop_front();
            // Empty queues are erased so that the map does not keep an entry for every path ever
            // used.
            if (queue->empty()) {
                m_queues.erase(queue);
                continue;
            }
            // A copy of the pointer, not a reference into the queue: start may finish the next job
            // before it returns, and that would pop this very entry. For the same reason `queue`
            // is not used after the call.
            const std::shared_ptr<Job> next = queue->front();
            if (--next->waiting == 0)
                start(next);
        }
    });
}

}  // namespace quillbox
