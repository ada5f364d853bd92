#ifndef QUILLBOX_SERVICES_PROCESSSERVICE_H
#define QUILLBOX_SERVICES_PROCESSSERVICE_H

#include "services/service.h"


namespace quillbox {

/// Ending the application and restarting it (after an update).
class ProcessService : public DeclaredService<ProcessService> {
public:
    static constexpr char kName[] = "process";
    static std::span<const Operation> operationTable();

    /// Remembers the program file as it is at start: an update swaps the
    /// installed tree under the running process, and the restart must start
    /// what now sits at that path.
    ProcessService();
    /// After the event loop has ended and the web engine has let go of the
    /// data folder: starts the program again when a restart was asked for.
    void restartIfAsked();

private:
    void exitProgram(const QJsonObject &args, const Responder &respond);
    void restartProgram(const QJsonObject &args, const Responder &respond);

    QString m_program;
    bool m_restartAsked = false;
};

}  // namespace quillbox

#endif
