#include "application.h"

#include "bridge.h"
#include "commands/childprocess.h"
#include "dispatcher.h"
#include "mainwindow.h"
#include "menu.h"
#include "openaddresses.h"
#include "schemes.h"
#include "services/appservice.h"
#include "services/credentialsservice.h"
#include "services/dialogservice.h"
#include "services/eventsservice.h"
#include "services/exportservice.h"
#include "services/fsservice.h"
#include "services/historyservice.h"
#include "services/watchservice.h"
#include "services/searchservice.h"
#include "services/httpservice.h"
#include "services/processservice.h"
#include "services/updaterservice.h"
#include "services/windowservice.h"
#include "testhooks.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileOpenEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace quillbox {

namespace {
Application *g_instance = nullptr;

/// The test variant's extra service; never present in the shipped program.
class TestService : public Service {
public:
    explicit TestService(TestHooks *hooks) : m_hooks(hooks) {}
    QString name() const override { return QStringLiteral("test"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override
    {
        m_hooks->handle(op, args, respond);
    }

private:
    TestHooks *m_hooks;
};
constexpr char kOpenFilesEvent[] = "open-files";
}  // namespace

Application::Application()
    : m_blockingPool(new QThreadPool())  // never joined at exit: see shutDown()
{
    g_instance = this;
    m_blockingPool->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
    qApp->installEventFilter(this);
}

Application::~Application()
{
    shutDown();
    g_instance = nullptr;
}

Application *Application::instance() { return g_instance; }

void Application::registerServices()
{
    auto dialogs = std::make_unique<DialogService>();
    m_dialogs = dialogs.get();
    m_pendingServices.push_back(std::move(dialogs));
    m_pendingServices.push_back(std::make_unique<FsService>(m_blockingPool));
    m_pendingServices.push_back(std::make_unique<UpdaterService>(UpdaterConfig{}, QString(), nullptr));
    auto process = std::make_unique<ProcessService>();
    m_process = process.get();
    m_pendingServices.push_back(std::move(process));
}

void Application::installDispatcher()
{
    ShellActions actions;
    actions.setUpdateBadge = [this](bool available) { return setUpdateBadge(available); };
    actions.closeMainWindow = [this]() { return closeMainWindow(); };
    actions.forceQuit = []() { QCoreApplication::exit(0); };
    m_dispatcher = std::make_unique<Dispatcher>(std::move(actions), m_blockingPool);
}

QString Application::dataFolder() const
{
    const QString overridden = qEnvironmentVariable("QUILLBOX_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir(overridden).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

std::optional<QString> Application::build(const AppConfig &config)
{
    m_config = config;
    const QString data = dataFolder();
    if (data.isEmpty() || !QDir().mkpath(data) || !QFileInfo(data).isDir() || !QFileInfo(data).isWritable())
        return QStringLiteral("cannot use the data folder %1").arg(data);

    Capability capability = config.capability;
    TestHooks *hooks = testHooks();
    if (hooks)
        capability.grant("test", {"queueDialog", "dialogLog", "queueConfirm", "jsDialogs", "chooseMenuItem",
                                  "menuItem", "menuBar", "openAddresses"});
    m_bridge = new Bridge(capability, this);
    if (hooks)
        m_bridge->addService(std::make_unique<TestService>(hooks));
    for (auto &service : m_pendingServices) {
        if (service->name() == QLatin1String("updater"))
            service = std::make_unique<UpdaterService>(config.updater, config.identity.version, m_bridge,
                                                       hooks ? hooks->trustedAuthorities() : QList<QSslCertificate>());
        m_bridge->addService(std::move(service));
    }
    m_pendingServices.clear();
    auto windows = std::make_unique<WindowService>();
    m_bridge->addService(std::make_unique<EventsService>(m_bridge));
    m_bridge->addService(std::make_unique<HttpService>(m_bridge));
    m_bridge->addService(std::make_unique<CredentialsService>(config.identity.identifier));
    m_bridge->addService(std::make_unique<ExportService>());
    m_bridge->addService(std::make_unique<AppService>(config.identity));
    m_bridge->addService(std::make_unique<SearchService>(m_blockingPool));
    m_bridge->addService(std::make_unique<HistoryService>(m_blockingPool, data + QStringLiteral("/history")));
    m_bridge->addService(std::make_unique<WatchService>(
        [bridge = m_bridge](const QString &event, const QJsonValue &payload) { bridge->broadcast(event, payload); }));
    WindowService *windowService = windows.get();
    m_bridge->addService(std::move(windows));
    m_bridge->setCommandHandler([this](const QString &name, const QJsonObject &args, const Responder &respond) {
        return m_dispatcher->dispatch(name, args, respond);
    });
    m_bridge->onListen = [this](const QString &event) {
        if (event == QLatin1String(kOpenFilesEvent))
            deliverOpenFiles();
        // Menu items chosen before the page listened, in the order chosen.
        const auto held = std::exchange(m_heldMenuEvents, {});
        for (const auto &[name, payload] : held) {
            if (name == event)
                m_bridge->broadcast(name, payload);
            else
                m_heldMenuEvents.append({name, payload});
        }
    };

    m_profile = new QWebEngineProfile(QStringLiteral("quillbox"));
    m_profile->setPersistentStoragePath(data + QStringLiteral("/web"));
    m_profile->setCachePath(data + QStringLiteral("/cache"));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    m_profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(m_profile));
    m_profile->installUrlSchemeHandler(kLocalFileScheme, new LocalFileSchemeHandler(m_profile));

    const QUrl pageUrl = config.devServerUrl.isEmpty()
        ? QUrl(QStringLiteral("%1/%2").arg(QLatin1String(kPageOrigin), config.window.page))
        : QUrl(config.devServerUrl + QLatin1Char('/'));
    m_window = new MainWindow(config, m_profile, m_bridge, pageUrl);
    windowService->setWindow(m_window);
    m_dialogs->setParentWindow(m_window);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return std::nullopt;
}

void Application::ready()
{
    const std::optional<QString> error = buildMenu(m_window, m_window ? m_window->view() : nullptr,
                                                   [this](const QString &id) { menuItemChosen(id); });
    m_menuInstalled = !error.has_value();  // a failed menu is dropped silently
}

void Application::menuItemChosen(const QString &id)
{
    if (id == QLatin1String("menu-quit") || id == QLatin1String("menu-settings") ||
        id == QLatin1String("menu-close-window") || id == QLatin1String("menu-find") ||
        id == QLatin1String("menu-replace") || id == QLatin1String("menu-export")) {
        deliverMenuEvent(id, QJsonValue::Null);
    } else if (id.toUtf8().size() >= 4 && id.startsWith(QLatin1String("fmt:"))) {
        deliverMenuEvent(QStringLiteral("menu-format"), id.mid(4));
    }
}

void Application::deliverMenuEvent(const QString &event, const QJsonValue &payload)
{
    if (m_bridge->hasListener(event))
        m_bridge->broadcast(event, payload);
    else
        m_heldMenuEvents.append({event, payload});
}

void Application::openAddresses(const QList<QUrl> &addresses)
{
    const QStringList paths = openAddressesToPaths(addresses);
    if (paths.isEmpty())
        return;
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    // Files handed over before the page listens (at launch) wait for it.
    m_heldOpenFiles = paths;
    if (m_bridge && m_bridge->hasListener(QLatin1String(kOpenFilesEvent)))
        deliverOpenFiles();
}

void Application::deliverOpenFiles()
{
    if (m_heldOpenFiles.isEmpty() || !m_bridge)
        return;
    const QStringList paths = std::exchange(m_heldOpenFiles, {});
    m_bridge->broadcast(QLatin1String(kOpenFilesEvent), QJsonArray::fromStringList(paths));
}

std::optional<QString> Application::setUpdateBadge(bool available)
{
    if (!m_menuInstalled)
        return std::nullopt;
    QAction *item = findMenuItem(m_window, QLatin1String(kSettingsItemId));
    if (!item || item->menu() || item->isSeparator())
        return std::nullopt;
    item->setText(available ? kSettingsLabelUpdate : kSettingsLabel);
    return std::nullopt;
}

std::optional<QString> Application::closeMainWindow()
{
    if (!m_window)
        return std::nullopt;
    if (!QMetaObject::invokeMethod(m_window, "closeApproved", Qt::QueuedConnection))
        return QStringLiteral("cannot post a close request to the main window");
    return std::nullopt;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen && watched == qApp) {
        openAddresses({static_cast<QFileOpenEvent *>(event)->url()});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool Application::handOverToRunningInstance(const QStringList &arguments)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(arguments);
    return false;  // the system routes second opens to the running app
#else
    const QByteArray key = QCryptographicHash::hash(dataFolder().toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    const QString name = QStringLiteral("quillbox-") + QString::fromLatin1(key);
    QJsonArray urls;
    for (const QUrl &url : argumentsToAddresses(arguments, QDir::currentPath()))
        urls.append(url.toString(QUrl::FullyEncoded));

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(500)) {
        socket.write(QJsonDocument(urls).toJson(QJsonDocument::Compact) + '\n');
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
        return true;
    }
    QLocalServer::removeServer(name);  // a stale socket from a crashed run
    m_instanceServer = new QLocalServer(this);
    m_instanceServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_instanceServer->listen(name))
        return false;
    connect(m_instanceServer, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket *peer = m_instanceServer->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer]() {
                if (!peer->canReadLine())
                    return;
                QList<QUrl> addresses;
                for (const QJsonValue &v : QJsonDocument::fromJson(peer->readLine()).array())
                    addresses << QUrl(v.toString(), QUrl::StrictMode);
                openAddresses(addresses);
            });
        }
    });
    return false;
#endif
}

void Application::releaseSingleInstance()
{
    if (m_instanceServer) {
        m_instanceServer->close();
        delete m_instanceServer;
        m_instanceServer = nullptr;
    }
}

bool Application::workStillRunning() const
{
    return m_blockingPool->activeThreadCount() > 0;
}

void Application::restartIfAsked()
{
    if (m_process)
        m_process->restartIfAsked();
}

void Application::shutDown()
{
    releaseSingleInstance();
    commands::endAllChildren();
    delete m_window.data();
    delete m_profile;  // flushes the page-local store
    m_profile = nullptr;
}

}  // namespace quillbox
