#ifndef QUILLBOX_APPLICATION_H
#define QUILLBOX_APPLICATION_H

#include "config.h"

#include <QObject>
#include <QJsonValue>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;
class QWebEngineProfile;
class QLocalServer;

namespace quillbox {

class Bridge;
class MainWindow;
class ProcessService;
class DialogService;

/// The running application: the window, the bridge with its services and
/// commands, and the handling of application-level events (ready, open
/// addresses, menu item chosen).
class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    static Application *instance();

    /// Start-up step 5: the data folder, the bridge with every service and
    /// command, the web profile and the main window.
    std::optional<QString> build(const AppConfig &config);

    /// Run events.
    void ready();
    void openAddresses(const QList<QUrl> &addresses);
    void menuItemChosen(const QString &id);

    /// Second launches (Linux): the first instance listens, a later one
    /// hands over its files and ends. True when this process is a later one.
    bool handOverToRunningInstance(const QStringList &arguments);
    void releaseSingleInstance();

    MainWindow *mainWindow() const { return m_window; }
    Bridge *bridge() const { return m_bridge; }
    /// Ends everything the web engine holds, in order. Safe to call twice.
    void shutDown();
    /// Starts the program again if the page asked for a restart; called
    /// after shutDown().
    void restartIfAsked();
    /// True while a blocking-pool task is still running.
    bool workStillRunning() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> setUpdateBadge(bool available);
    std::optional<QString> closeMainWindow();
    QString dataFolder() const;
    void deliverOpenFiles();
    /// Sends a menu item's event to the page, or holds it until the page
    /// listens for it (its code loads after the window's first frame).
    void deliverMenuEvent(const QString &event, const QJsonValue &payload);

    AppConfig m_config;
    QThreadPool *m_blockingPool;
    ProcessService *m_process = nullptr;
    DialogService *m_dialogs = nullptr;
    Bridge *m_bridge = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<MainWindow> m_window;
    QLocalServer *m_instanceServer = nullptr;
    QStringList m_heldOpenFiles;
    QList<QPair<QString, QJsonValue>> m_heldMenuEvents;
    bool m_menuInstalled = false;
};

}  // namespace quillbox

#endif
