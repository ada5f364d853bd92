#ifndef QUILLBOX_SERVICES_FSSERVICE_H
#define QUILLBOX_SERVICES_FSSERVICE_H

#include "services/service.h"

#include <QHash>
#include <QObject>
#include <deque>
#include <functional>

class QThreadPool;

namespace quillbox {

/// The file-system service: text and byte writes, reads, folders, rename
/// and remove over every path. The work runs on the blocking pool, so a
/// slow disk never holds the window; requests naming the same path run one
/// after another, in the order they came.
class FsService : public Service {
public:
    explicit FsService(QThreadPool *pool) : m_pool(pool) {}
    QString name() const override { return QStringLiteral("fs"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    struct Job {
        std::function<Result()> work;
        Responder respond;
    };
    /// Runs `work` once every earlier request for `path` has answered.
    void enqueue(const QString &path, std::function<Result()> work, const Responder &respond);
    void startNext(const QString &path);

    QThreadPool *m_pool;
    QHash<QString, std::deque<Job>> m_queues;
    QObject m_context;  // answers arrive on its (the main) thread; gone with the service
};

}  // namespace quillbox

#endif
