#ifndef QUILLBOX_SERVICES_FSSERVICE_H
#define QUILLBOX_SERVICES_FSSERVICE_H

#include "services/service.h"

#include <QHash>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>

class QThreadPool;

namespace quillbox {

/// The file-system service: text and byte writes, reads, folders, rename
/// and remove over every path. The work runs on the blocking pool, so a
/// slow disk never holds the window; requests naming the same path run one
/// after another, in the order they came. A request naming many paths (a
/// bulk read) waits for every earlier request on any of them.
class FsService : public Service {
public:
    explicit FsService(QThreadPool *pool) : m_pool(pool) {}
    QString name() const override { return QStringLiteral("fs"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

    /// Most paths one bulk read takes; the page splits longer lists.
    static constexpr int kMaxBulkPaths = 1000;
    /// How many levels below its root one tree listing goes at most.
    static constexpr int kMaxTreeDepth = 8;

private:
    struct Job {
        QStringList paths;  // without repeats
        std::function<Result()> work;
        Responder respond;
        int waiting = 0;  // queues in which an earlier request still stands before this one
    };
    /// Runs `work` once every earlier request for any of `paths` has answered.
    void enqueue(const QStringList &paths, std::function<Result()> work, const Responder &respond);
    void start(const std::shared_ptr<Job> &job);

    QThreadPool *m_pool;
    QHash<QString, std::deque<std::shared_ptr<Job>>> m_queues;
    QObject m_context;  // answers arrive on its (the main) thread; gone with the service
};

}  // namespace quillbox

#endif
