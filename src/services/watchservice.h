#ifndef QUILLBOX_SERVICES_WATCHSERVICE_H
#define QUILLBOX_SERVICES_WATCHSERVICE_H

#include "services/foldertree.h"
#include "services/service.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillbox {

/// Follows the workspace on disk while the author looks at the window: its
/// folders (to the depth the page's scan goes) and the open document's file.
/// Changes are gathered and reported as one `fs-changed` event, so a checkout
/// that touches hundreds of files gives one refresh. A workspace with more
/// folders than the system lets a program watch is not watched at all; the
/// page is told once with `fs-watch-limited` and keeps refreshing on focus.
class WatchService : public DeclaredService<WatchService> {
public:
    static constexpr char kName[] = "watch";
    static std::span<const Operation> operationTable();

    using Emit = std::function<void(const QString &event, const QJsonValue &payload)>;
    explicit WatchService(Emit send);
    ~WatchService() override;

    /// Changes are gathered until none came for this long…
    static constexpr int kQuietMs = 150;
    /// …or this long after the first, whichever comes first.
    static constexpr int kLongestMs = 600;

private:
    void watch(const QJsonObject &args, const Responder &respond);
    void stopWatching(const QJsonObject &args, const Responder &respond);
    void changed();
    void report();
    /// Watches the current folders and file; false when the system refused some.
    bool rewatch();
    void stop();

    Emit m_emit;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QTimer m_quiet;
    QElapsedTimer m_first;
    QString m_root;
    QString m_file;
    files::TreeLimits m_limits{0, {}, false};
    int m_most = 0;       // folders watched at most (0: as many as the system allows)
    bool m_limited = false;
};

}  // namespace quillbox

#endif
