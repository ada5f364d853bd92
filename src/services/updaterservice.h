#ifndef QUILLBOX_SERVICES_UPDATERSERVICE_H
#define QUILLBOX_SERVICES_UPDATERSERVICE_H

#include "config.h"
#include "services/service.h"

namespace quillbox {

/// Signed updates: checking the update endpoint, downloading a package and
/// verifying its minisign signature against the configured key.
class UpdaterService : public Service {
public:
    explicit UpdaterService(const UpdaterConfig &config) : m_config(config) {}
    QString name() const override { return QStringLiteral("updater"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    UpdaterConfig m_config;
};

}  // namespace quillbox

#endif
