#ifndef QUILLBOX_SERVICES_APPSERVICE_H
#define QUILLBOX_SERVICES_APPSERVICE_H

#include "config.h"
#include "services/service.h"

namespace quillbox {

/// Who the running application is: its name, version and identifier.
class AppService : public Service {
public:
    explicit AppService(const Identity &identity) : m_identity(identity) {}
    QString name() const override { return QStringLiteral("app"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    Identity m_identity;
};

}  // namespace quillbox

#endif
