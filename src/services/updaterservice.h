#ifndef QUILLBOX_SERVICES_UPDATERSERVICE_H
#define QUILLBOX_SERVICES_UPDATERSERVICE_H

#include "config.h"
#include "services/service.h"
#include "services/updaterinstall.h"
#include "services/updatermanifest.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>

class QNetworkReply;

namespace quillbox {

class Bridge;

/// Signed updates. `check` reads the update manifest at the configured HTTPS
/// endpoint and answers the newer version it offers (or null: an equal or
/// older version is never offered). `downloadAndInstall` fetches that
/// version's package, streaming "Started" (content length or null),
/// "Progress" (each chunk's length) and "Finished"; verifies its minisign
/// signature against the configured key; and only then replaces the
/// installed tree. `download` and `install` are the two halves.
class UpdaterService : public DeclaredService<UpdaterService> {
public:
    static constexpr char kName[] = "updater";
    static std::span<const Operation> operationTable();

    UpdaterService(const UpdaterConfig &config, const QString &runningVersion, Bridge *bridge,
                   const QList<QSslCertificate> &extraAuthorities = {});

private:
    struct Pending {
        QString version;
        UpdatePackage package;
        QByteArray verified;  // the package once downloaded and verified
    };

    void check(const QJsonObject &args, const Responder &respond);
    void download(const QJsonObject &args, const Responder &respond);
    void install(const QJsonObject &args, const Responder &respond);
    void downloadAndInstall(const QJsonObject &args, const Responder &respond);
    void download(const QJsonObject &args, bool thenInstall, const Responder &respond);

    void check(const Responder &respond);
    void download(qint64 rid, qint64 stream, bool thenInstall, const Responder &respond);
    void install(qint64 rid, const Responder &respond);
    QNetworkReply *get(const QUrl &url);
    std::optional<QString> verify(const Pending &update, const QByteArray &data) const;

    UpdaterConfig m_config;
    QString m_runningVersion;
    Bridge *m_bridge;
    QList<QSslCertificate> m_extraAuthorities;
    InstallTree m_tree;
    QNetworkAccessManager m_network;
    QHash<qint64, Pending> m_pending;
    qint64 m_nextRid = 1;
};

}  // namespace quillbox

#endif
