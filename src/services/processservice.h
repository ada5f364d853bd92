#ifndef QUILLBOX_SERVICES_PROCESSSERVICE_H
#define QUILLBOX_SERVICES_PROCESSSERVICE_H

#include "services/service.h"

#include <functional>

namespace quillbox {

/// Ending the application and restarting it (after an update).
class ProcessService : public Service {
public:
    QString name() const override { return QStringLiteral("process"); }
    /// Runs just before a restart starts the new process (lets go of what
    /// the new one will need, such as the single-instance channel).
    std::function<void()> beforeRestart;
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;
};

}  // namespace quillbox

#endif
