#include "services/updaterservice.h"

namespace quillbox {

void UpdaterService::handle(const QString &op, const QJsonObject &, const Responder &respond)
{
    // The update flow arrives with its own work; until then every
    // operation says so plainly.
    respond(Result::failure(QStringLiteral("更新服务尚未提供：updater.%1（not available yet）").arg(op)));
}

}  // namespace quillbox
