/*
 * Serves requests about saved versions of documents from one history store. Each handler checks
 * its arguments on the calling thread, answers at once if they are wrong, and otherwise passes a
 * work function to run. That function executes on the pool under a single lock for the whole
 * store, so two works never touch it together, whatever paths they name.
 */
#include "services/historyservice.h"

#include "args.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace quillbox {

namespace {

Result fromError(const std::optional<QString> &error)
{
    return error ? Result::failure(*error) : Result::success();
}

}  // namespace

HistoryService::HistoryService(QThreadPool *pool, const QString &root)
    : m_pool(pool), m_shared(std::make_shared<Shared>(root))
{
}

// The pool task holds its own share of m_shared, so store and lock outlive the service if it goes
// while work is running. The lock is released before the answer is sent through m_context. It
// keeps works apart but does not promise them their order of arrival.
void HistoryService::run(std::function<Result(history::Store &)> work, const Responder &respond)
{
    QtConcurrent::run(m_pool, [shared = m_shared, work = std::move(work)]() {
        std::lock_guard<std::mutex> hold(shared->lock);
        return work(shared->store);
    }).then(&m_context, [respond](const Result &result) { respond(result); });
}

std::span<const HistoryService::Operation> HistoryService::operationTable()
{
    static const Operation table[] = {
        {"record", &HistoryService::record},
        {"list", &HistoryService::list},
        {"read", &HistoryService::read},
        {"move", &HistoryService::move},
    };
    return table;
}

void HistoryService::record(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    QString error;
    const std::optional<QString> path = absolutePath(args, "path", &error);
    const std::optional<QString> text = args.string("text");
    const std::optional<qint64> count = args.integer("count");
    const std::optional<qint64> interval = args.integer("minIntervalMs");
    const std::optional<qint64> days = args.integer("thinAfterDays");
    const std::optional<bool> kept = args.optionalBoolean("kept", false);
    // Args failures are reported first; `error` matters when the arguments were well formed but
    // the path was refused.
    if (args.failed() || !path)
        return respond(Result::failure(args.failed() ? args.error() : error));
    // An interval of 0 is allowed, days run from 1 to 36500 inclusive, so the cast to int below
    // keeps their value.
    if (*interval < 0 || *days < 1 || *days > 36500 || *count < 0)
        return respond(Result::failure(QStringLiteral("历史版本的设置不对")));
    const history::Limits limits{*interval, int(*days)};
    // The clock is read once the lock is held, not when the request came, so a record that had to
    // wait gets the time it is really stored.
    return run([p = *path, t = *text, c = int(*count), limits, k = *kept](history::Store &store) {
        return fromError(store.record(p, t, c, QDateTime::currentMSecsSinceEpoch(), limits, k));
    }, respond);
}

void HistoryService::list(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    QString error;
    const std::optional<QString> path = absolutePath(args, "path", &error);
    if (!path)
        return respond(Result::failure(args.failed() ? args.error() : error));
    return run([p = *path](history::Store &store) {
        QString listError;
        const auto snapshots = store.list(p, &listError);
        if (!snapshots)
            return Result::failure(listError);
        QJsonArray list;
        // Walks the store's list backwards: t1, t2, t3 is answered as t3, t2, t1. A double holds
        // whole numbers exactly up to 2^53, far beyond present times in milliseconds.
        for (auto it = snapshots->crbegin(); it != snapshots->crend(); ++it)
            list.append(QJsonObject{{"time", double(it->time)}, {"hash", it->hash}, {"count", it->count},
                                    {"kept", it->kept}});
        return Result::success(list);
    }, respond);
}

void HistoryService::read(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> hash = args.string("hash");
    if (args.failed())
        return respond(Result::failure(args.error()));
    // Text that does not have the form of a hash is refused before it reaches the store, with a
    // "not found" answer.
    if (!history::Store::isHash(*hash))
        return respond(Result::failure(QStringLiteral("找不到这个历史版本")));
    return run([h = *hash](history::Store &store) {
        QString readError;
        const std::optional<QString> text = store.read(h, &readError);
        return text ? Result::success(*text) : Result::failure(readError);
    }, respond);
}

void HistoryService::move(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    QString error;
    const std::optional<QString> from = absolutePath(args, "from", &error);
    // `to` is read only when `from` was good, so that `error` still describes the first failure.
    const std::optional<QString> to = from ? absolutePath(args, "to", &error) : std::nullopt;
    if (!from || !to)
        return respond(Result::failure(args.failed() ? args.error() : error));
    return run([f = *from, t = *to](history::Store &store) { return fromError(store.move(f, t)); }, respond);
}

}  // namespace quillbox
