#ifndef QUILLBOX_SERVICES_FSSERVICE_H
#define QUILLBOX_SERVICES_FSSERVICE_H

#include "args.h"
#include "services/service.h"

#include <QHash>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace quillbox {

/// The file-system service: text and byte writes, reads, folders, rename
/// and remove over every path. The work runs on the blocking pool, so a
/// slow disk never holds the window; requests naming the same path run one
/// after another, in the order they came. A request naming many paths (a
/// bulk read) waits for every earlier request on any of them.
class FsService : public DeclaredService<FsService> {
public:
    static constexpr char kName[] = "fs";
    static std::span<const Operation> operationTable();

    explicit FsService(QThreadPool *pool) : m_pool(pool) {}

    /// Most paths one bulk read takes; the page splits longer lists.
    static constexpr int kMaxBulkPaths = 1000;
    /// How many levels below its root one tree listing goes at most.
    static constexpr int kMaxTreeDepth = 8;

private:
    /// The request's path (at `pathKey`, none when empty) and the optional
    /// folder it must lie within; none, with the failure answered, when
    /// either is missing, mistyped or relative.
    struct Target {
        QString path;
        QString within;
    };
    std::optional<Target> target(Args &args, const QString &pathKey, const Responder &respond);

    void readTextFile(const QJsonObject &args, const Responder &respond);
    void readDocument(const QJsonObject &args, const Responder &respond);
    void readTextFiles(const QJsonObject &args, const Responder &respond);
    void writeTextFile(const QJsonObject &args, const Responder &respond);
    void writeFile(const QJsonObject &args, const Responder &respond);
    void write(const QJsonObject &args, bool text, const Responder &respond);
    void mkdir(const QJsonObject &args, const Responder &respond);
    void readDir(const QJsonObject &args, const Responder &respond);
    void listTree(const QJsonObject &args, const Responder &respond);
    void rename(const QJsonObject &args, const Responder &respond);
    void remove(const QJsonObject &args, const Responder &respond);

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
