#include "services/appservice.h"

namespace quillbox {

void AppService::handle(const QString &op, const QJsonObject &, const Responder &respond)
{
    if (op == QLatin1String("name"))
        return respond(Result::success(m_identity.productName));
    if (op == QLatin1String("version"))
        return respond(Result::success(m_identity.version));
    if (op == QLatin1String("identifier"))
        return respond(Result::success(m_identity.identifier));
    respond(Result::failure(QStringLiteral("此程序不提供该操作：app.%1").arg(op)));
}

}  // namespace quillbox
