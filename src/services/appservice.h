/*
 * Declares a service that answers three argument-free questions from the identity given at
 * construction, with the operations listed by name in operationTable().
 */
#ifndef QUILLBOX_SERVICES_APPSERVICE_H
#define QUILLBOX_SERVICES_APPSERVICE_H

#include "config.h"
#include "services/service.h"

namespace quillbox {

/// Who the running application is: its name, version and identifier.
class AppService : public DeclaredService<AppService> {
public:
    static constexpr char kName[] = "app";
    static std::span<const Operation> operationTable();

    explicit AppService(const Identity &identity) : m_identity(identity) {}

private:
    void productName(const QJsonObject &args, const Responder &respond);
    void version(const QJsonObject &args, const Responder &respond);
    void identifier(const QJsonObject &args, const Responder &respond);

    // Held by value, so the service does not depend on the lifetime of the caller's object.
    Identity m_identity;
};

}  // namespace quillbox

#endif
