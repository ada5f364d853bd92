#ifndef QUILLBOX_SERVICES_HISTORYSERVICE_H
#define QUILLBOX_SERVICES_HISTORYSERVICE_H

#include "services/historystore.h"
#include "services/service.h"

#include <QObject>
#include <memory>
#include <mutex>

class QThreadPool;

namespace quillbox {

/// Draft history: `record` keeps a saved text, `list` a document's
/// snapshots (newest first), `read` one snapshot's text and `move` takes a
/// history along when the document moves. The store lies in the app's data
/// folder; the work runs on the blocking pool, one request at a time.
class HistoryService : public DeclaredService<HistoryService> {
public:
    static constexpr char kName[] = "history";
    static std::span<const Operation> operationTable();

    HistoryService(QThreadPool *pool, const QString &root);

private:
    void record(const QJsonObject &args, const Responder &respond);
    void list(const QJsonObject &args, const Responder &respond);
    void read(const QJsonObject &args, const Responder &respond);
    void move(const QJsonObject &args, const Responder &respond);
    void run(std::function<Result(history::Store &)> work, const Responder &respond);

    QThreadPool *m_pool;
    struct Shared {
        explicit Shared(const QString &root) : store(root) {}
        std::mutex lock;
        history::Store store;
    };
    std::shared_ptr<Shared> m_shared;
    QObject m_context;  // answers arrive on its (the main) thread
};

}  // namespace quillbox

#endif
