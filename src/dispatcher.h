#ifndef QUILLBOX_DISPATCHER_H
#define QUILLBOX_DISPATCHER_H

#include "commands/commands.h"
#include "result.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class QThreadPool;

namespace quillbox {

/// What the three small commands act on, supplied by the application.
struct ShellActions {
    /// Sets the settings item's label; an error text when it cannot.
    std::function<std::optional<QString>(bool available)> setUpdateBadge;
    /// Closes the window labelled "main" for real: the page has settled its
    /// unsaved work (the window's own close request only asks the page).
    std::function<std::optional<QString>()> closeMainWindow;
    /// Ends the application with exit code 0.
    std::function<void()> forceQuit;
};

/// Routes the program's six commands. Arguments are checked before a
/// command runs; the slow commands run on the blocking pool and answer on
/// the main thread.
class Dispatcher {
public:
    Dispatcher(ShellActions actions, QThreadPool *blockingPool);

    /// The command names, in table order.
    static const QStringList &commandNames();

    /// Handles a request; false when the name is not one of the six.
    bool dispatch(const QString &name, const QJsonObject &args, const Responder &respond);

private:
    void runBlocking(const QString &taskFailurePrefix, std::function<commands::Outcome()> work,
                     const Responder &respond);

    ShellActions m_actions;
    QThreadPool *m_pool;
};

}  // namespace quillbox

#endif
