#ifndef QUILLBOX_CONFIG_H
#define QUILLBOX_CONFIG_H

#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillbox {

/// Who the application is.
struct Identity {
    QString productName;
    QString version;
    QString identifier;
    QString shortName;
    QString description;
    QStringList icons;
};

/// The one window created at start.
struct WindowConfig {
    QString label;
    QString page;
    QString title;
    QSize innerSize;
    QSize minimumInnerSize;
    bool overlayTitleBar = true;
    bool hiddenTitle = true;
};

/// What the app's own page may ask of the shell: operations granted per
/// service. Anything not listed is refused.
class Capability {
public:
    void grant(const QString &service, const QStringList &operations);
    /// Granted like any other, though no service of this program carries
    /// them out: a request passes the check and is answered that the
    /// operation is not provided. Kept apart so that the table says so.
    void grantUnserved(const QString &service, const QStringList &operations);
    bool allows(const QString &service, const QString &operation) const;
    bool knowsService(const QString &service) const { return m_granted.contains(service); }
    QStringList services() const { return m_granted.keys(); }
    /// The operations granted for `service`, sorted.
    QStringList operations(const QString &service) const;
    bool isUnserved(const QString &service, const QString &operation) const;

private:
    QMap<QString, QSet<QString>> m_granted;
    QMap<QString, QSet<QString>> m_unserved;
};

/// Settings of the signed-update service.
struct UpdaterConfig {
    QStringList endpoints;
    QString publicKey;  // Base64 of a minisign public-key file
    QString windowsInstallMode;
    bool allowInsecureTransport = false;
    QString packageDatabase;  // dpkg's database folder; "" for the system's
};

/// The embedded application configuration, fixed at build time.
struct AppConfig {
    Identity identity;
    WindowConfig window;
    Capability capability;
    UpdaterConfig updater;
    bool localFileAddresses = true;  // scope: every path
    QString devServerUrl;            // set only in development builds
};

/// Builds the configuration, or returns the reason it cannot be built.
std::optional<AppConfig> buildConfig(QString *error);

}  // namespace quillbox

#endif
