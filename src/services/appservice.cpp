/*
 * Answers questions about the application's identity: the table ties an operation name to a
 * method, and each method responds at once from the stored identity, ignoring its arguments.
 */
#include "services/appservice.h"

namespace quillbox {

std::span<const AppService::Operation> AppService::operationTable()
{
    // Only "name" differs from its method, productName.
    static const Operation table[] = {
        {"name", &AppService::productName},
        {"version", &AppService::version},
        {"identifier", &AppService::identifier},
    };
    return table;
}

void AppService::productName(const QJsonObject &, const Responder &respond)
{
    respond(Result::success(m_identity.productName));
}

void AppService::version(const QJsonObject &, const Responder &respond)
{
    respond(Result::success(m_identity.version));
}

void AppService::identifier(const QJsonObject &, const Responder &respond)
{
    respond(Result::success(m_identity.identifier));
}

}  // namespace quillbox
