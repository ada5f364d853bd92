#ifndef QUILLBOX_SERVICES_CREDENTIALSSERVICE_H
#define QUILLBOX_SERVICES_CREDENTIALSSERVICE_H

#include "services/service.h"

namespace quillbox {

/// Secrets in the platform's credential storage (macOS Keychain, the
/// Secret Service on Linux). Entries live under the app's identifier, so
/// the page can reach only its own.
class CredentialsService : public Service {
public:
    explicit CredentialsService(const QString &identifier) : m_identifier(identifier) {}
    QString name() const override { return QStringLiteral("credentials"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    QString m_identifier;
};

}  // namespace quillbox

#endif
