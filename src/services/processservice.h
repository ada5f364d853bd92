#ifndef QUILLBOX_SERVICES_PROCESSSERVICE_H
#define QUILLBOX_SERVICES_PROCESSSERVICE_H

#include "services/service.h"


namespace quillbox {

/// Ending the application and restarting it (after an update).
class ProcessService : public Service {
public:
    /// Remembers the program file as it is at start: an update swaps the
    /// installed tree under the running process, and the restart must start
    /// what now sits at that path.
    ProcessService();
    QString name() const override { return QStringLiteral("process"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;
    /// After the event loop has ended and the web engine has let go of the
    /// data folder: starts the program again when a restart was asked for.
    void restartIfAsked();

private:
    QString m_program;
    bool m_restartAsked = false;
};

}  // namespace quillbox

#endif
