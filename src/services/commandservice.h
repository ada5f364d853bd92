#ifndef QUILLBOX_SERVICES_COMMANDSERVICE_H
#define QUILLBOX_SERVICES_COMMANDSERVICE_H

#include "commands/commands.h"
#include "services/service.h"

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

/// The program's six commands, the "command" service. Arguments are
/// checked before a command runs; the slow commands run on the blocking
/// pool and answer on the main thread.
class CommandService : public DeclaredService<CommandService> {
public:
    static constexpr char kName[] = "command";
    static std::span<const Operation> operationTable();

    CommandService(ShellActions actions, QThreadPool *blockingPool);

    QString unknownOperationError(const QString &op) const override;

private:
    void readLarkDoc(const QJsonObject &args, const Responder &respond);
    void readLarkFolder(const QJsonObject &args, const Responder &respond);
    void readClipboardFilePath(const QJsonObject &args, const Responder &respond);
    void setUpdateBadge(const QJsonObject &args, const Responder &respond);
    void closeMainWindow(const QJsonObject &args, const Responder &respond);
    void forceQuit(const QJsonObject &args, const Responder &respond);

    void runBlocking(const QString &taskFailurePrefix, std::function<commands::Outcome()> work,
                     const Responder &respond);

    ShellActions m_actions;
    QThreadPool *m_pool;
};

}  // namespace quillbox

#endif
