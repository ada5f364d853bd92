#ifndef QUILLBOX_SERVICES_SEARCHSERVICE_H
#define QUILLBOX_SERVICES_SEARCHSERVICE_H

#include "services/service.h"

#include <QObject>

class QThreadPool;

namespace quillbox {

/// The workspace search: `findInFiles` reads the given files on the
/// blocking pool and answers, in the order given, each file whose text or
/// name holds the query, with the places found (line, a little context and
/// the hit itself). Matching folds letter case and character width.
class SearchService : public DeclaredService<SearchService> {
public:
    static constexpr char kName[] = "search";
    static std::span<const Operation> operationTable();

    explicit SearchService(QThreadPool *pool) : m_pool(pool) {}

    /// Most paths one request takes; the page asks in parts.
    static constexpr int kMaxPaths = 1000;
    /// Longest query, in UTF-16 units.
    static constexpr int kMaxQuery = 200;
    /// Places listed per file; the rest are only counted.
    static constexpr int kMaxHitsPerFile = 20;

private:
    void findInFiles(const QJsonObject &args, const Responder &respond);

    QThreadPool *m_pool;
    QObject m_context;  // answers arrive on its (the main) thread; gone with the service
};

}  // namespace quillbox

#endif
