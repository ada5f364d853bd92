/*
 * Assembles the running program and takes it apart again. build() makes the bridge, moves the
 * services into it and then creates the web profile and the window; ready() adds the menu to that
 * window. Menu choices and files to open take a similar route: they are broadcast when the page
 * listens for their event, or kept in this object until it does. Outside macOS, a local socket
 * carries file addresses from a later launch to the first one. shutDown() closes that socket,
 * kills child processes and deletes the window before its profile.
 */
#include "application.h"

#include "bridge.h"
#include "commands/childprocess.h"
#include "mainwindow.h"
#include "menu.h"
#include "openaddresses.h"
#include "schemes.h"
#include "services/dialogservice.h"
#include "services/processservice.h"
#include "services/registry.h"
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

constexpr char kOpenFilesEvent[] = "open-files";
}  // namespace

Application::Application()
    : m_blockingPool(new QThreadPool())  // never joined at exit: see shutDown()
{
    g_instance = this;
    // At least 8 threads, or twice the ideal count where that is more: 2 cores give 8, 12 cores
    // give 24.
    m_blockingPool->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
    // The QApplication must exist by now, since qApp is null before it. File-open events can
    // arrive from here on, even before build().
    qApp->installEventFilter(this);
}

Application::~Application()
{
    shutDown();
    g_instance = nullptr;
}

Application *Application::instance() { return g_instance; }

QString Application::dataFolder() const
{
    // An empty variable counts as unset. A relative one is resolved against the current directory,
    // so that the same folder gives the same instance name in handOverToRunningInstance().
    const QString overridden = qEnvironmentVariable("QUILLBOX_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir(overridden).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

std::optional<QString> Application::build(const AppConfig &config)
{
    m_config = config;
    const QString data = dataFolder();
    // mkpath() also succeeds when the folder is already there, so write access needs its own
    // check.
    if (data.isEmpty() || !QDir().mkpath(data) || !QFileInfo(data).isDir() || !QFileInfo(data).isWritable())
        return QStringLiteral("cannot use the data folder %1").arg(data);

    m_bridge = new Bridge(config.capability, this);
    ShellActions actions;
    actions.setUpdateBadge = [this](bool available) { return setUpdateBadge(available); };
    actions.closeMainWindow = [this]() { return closeMainWindow(); };
    actions.forceQuit = []() { QCoreApplication::exit(0); };
    Services services = buildServices({.config = config,
                                       .bridge = m_bridge,
                                       .blockingPool = m_blockingPool,
                                       .dataFolder = data,
                                       .actions = std::move(actions),
                                       .hooks = testHooks()});
    m_dialogs = services.dialogs;
    m_process = services.process;
    WindowService *windowService = services.window;
    // The bridge takes ownership here. It is a child of this object, so the services outlive
    // shutDown() and go only with the application object.
    for (std::unique_ptr<Service> &service : services.all)
        m_bridge->addService(std::move(service));
    // Set before the window exists, so that the page's first listener already triggers it.
    m_bridge->onListen = [this](const QString &event) {
        if (event == QLatin1String(kOpenFilesEvent))
            deliverOpenFiles();
        // Menu items chosen before the page listened, in the order chosen.
        const auto held = std::exchange(m_heldMenuEvents, {});
        // With find, format, find held, a listener for find gets the first and third, and format
        // goes back on the emptied list.
        for (const auto &[name, payload] : held) {
            if (name == event)
                m_bridge->broadcast(name, payload);
            else
                m_heldMenuEvents.append({name, payload});
        }
    };

    // A profile with a storage name keeps its data on disk. It has no parent, so shutDown() has to
    // delete it.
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
    // The services were built before there was a window, so those that need one get it now.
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
    // setUpdateBadge() relies on this flag and does nothing while it is false.
    m_menuInstalled = !error.has_value();  // a failed menu is dropped silently
}

void Application::menuItemChosen(const QString &id)
{
    // These ids double as event names and carry no payload. An id that is neither listed here nor
    // prefixed with "fmt:" is ignored.
    if (id == QLatin1String("menu-quit") || id == QLatin1String("menu-settings") ||
        id == QLatin1String("menu-close-window") || id == QLatin1String("menu-find") ||
        id == QLatin1String("menu-replace") || id == QLatin1String("menu-export")) {
        deliverMenuEvent(id, QJsonValue::Null);
    } else if (id.toUtf8().size() >= 4 && id.startsWith(QLatin1String("fmt:"))) {
        // The part after the prefix becomes the payload: "fmt:bold" sends menu-format with "bold",
        // and a bare "fmt:" sends an empty string.
        deliverMenuEvent(QStringLiteral("menu-format"), id.mid(4));
    }
}

void Application::deliverMenuEvent(const QString &event, const QJsonValue &payload)
{
    // Held events keep duplicates too: an item chosen twice before the page listens is sent twice.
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
    // The window and the bridge are both null if the system hands over a file before build().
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
    // The list is emptied before sending, so a page that listens again later does not get the same
    // files twice.
    const QStringList paths = std::exchange(m_heldOpenFiles, {});
    m_bridge->broadcast(QLatin1String(kOpenFilesEvent), QJsonArray::fromStringList(paths));
}

std::optional<QString> Application::setUpdateBadge(bool available)
{
    // A missing menu or item is not an error: the caller gets success and no label changes.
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
    // Queued, so the window closes from the event loop and not inside this call. The slot is found
    // by name at run time, so renaming it shows up only as the error below.
    if (!QMetaObject::invokeMethod(m_window, "closeApproved", Qt::QueuedConnection))
        return QStringLiteral("cannot post a close request to the main window");
    return std::nullopt;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on qApp sees the events of other objects too, hence the check on the receiver.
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
    // The name depends on the data folder, so instances with different folders run side by side
    // while those sharing one find each other.
    const QByteArray key = QCryptographicHash::hash(dataFolder().toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    const QString name = QStringLiteral("quillbox-") + QString::fromLatin1(key);
    // Relative file names are resolved here, because the first instance may have another current
    // directory.
    QJsonArray urls;
    for (const QUrl &url : argumentsToAddresses(arguments, QDir::currentPath()))
        urls.append(url.toString(QUrl::FullyEncoded));

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(500)) {
        // Compact JSON holds no raw line break, so the newline marks the end of the message for
        // the reader below.
        socket.write(QJsonDocument(urls).toJson(QJsonDocument::Compact) + '\n');
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
        return true;
    }
    // This must follow the failed connection, as it would otherwise take the name away from a
    // running instance.
    QLocalServer::removeServer(name);  // a stale socket from a crashed run
    m_instanceServer = new QLocalServer(this);
    m_instanceServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Without a server the program still starts; it just cannot receive files from later launches.
    if (!m_instanceServer->listen(name))
        return false;
    connect(m_instanceServer, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket *peer = m_instanceServer->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer]() {
                // A message may arrive in pieces. Nothing is consumed until the line is complete,
                // and readyRead fires again for the rest.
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
    // Freeing the name lets a restarted program become the first instance and not hand over to
    // this one as it ends.
    if (m_instanceServer) {
        m_instanceServer->close();
        delete m_instanceServer;
        m_instanceServer = nullptr;
    }
}

bool Application::workStillRunning() const
{
    // shutDown() does not wait for the pool, so this can still be true after it.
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
    // Killing the children closes their pipes, which lets pool workers blocked in runChild()
    // return.
    commands::endAllChildren();
    // The page inside the window uses the profile, so the window has to go first. The QPointer
    // then clears itself, which makes a second call harmless.
    delete m_window.data();
    delete m_profile;  // flushes the page-local store
    m_profile = nullptr;
}

}  // namespace quillbox
