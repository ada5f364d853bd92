#include "lib.h"

#include "application.h"
#include "config.h"
#include "mainwindow.h"
#include "openaddresses.h"
#include "schemes.h"
#include "webpage.h"

#include <QDir>

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillbox {

namespace {

constexpr int kStartupFailure = 101;
constexpr unsigned kConfigStackSize = 8u * 1024u * 1024u;

int startupFailure(const QString &message)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
    return kStartupFailure;
}

/// glibc raises its threshold for serving a request from a mapping of its
/// own each time such a block is freed, so after the first few page files
/// and channel messages of a megabyte had come and gone, later ones were cut
/// from the main heap and the freed space stayed in the process (about
/// 10 MiB after start-up). A fixed threshold keeps large, short-lived
/// buffers in mappings that are returned when freed.
void keepLargeBuffersOutOfTheHeap()
{
#if defined(__GLIBC__)
    constexpr int kMappedFrom = 128 * 1024;  // glibc's own starting value
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

}  // namespace

int run(int argc, char *argv[])
{
    keepLargeBuffersOutOfTheHeap();

    // The web engine reports its set-up (GL type, start parameters) at every
    // start; that is for debugging only. QT_LOGGING_RULES still overrides.
    if (!consoleWanted())
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    // 1. The builder: schemes must be known before the application exists.
    registerSchemes();
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillbox"));
    QApplication::setApplicationDisplayName(QStringLiteral("墨笺Quillbox"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("quillbox.app"));
    QApplication::setDesktopFileName(QStringLiteral("com.quillbox.app"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QApplication::setQuitOnLastWindowClosed(true);

    Application app;
    const QStringList arguments = QApplication::arguments().mid(1);
    if (app.handOverToRunningInstance(arguments))
        return 0;

    // 2. and 3., the services and the commands, are built with the
    // application in step 5: each takes its settings from the configuration.

    // 4. The configuration, on its own thread with an 8 MiB stack.
    std::optional<AppConfig> config;
    QString configError;
    bool configRan = false;
    QThread *thread = QThread::create([&]() {
        configRan = true;
        config = buildConfig(&configError);
    });
    thread->setStackSize(kConfigStackSize);
    thread->start();
    thread->wait();
    delete thread;
    if (!configRan)
        return startupFailure(QStringLiteral("unable to create thread with 8MiB stack"));
    if (!config)
        return startupFailure(QStringLiteral("the generated application configuration failed during creation: %1").arg(configError));

    // 5. The application and its main window.
    if (const std::optional<QString> error = app.build(*config))
        return startupFailure(QStringLiteral("error while building the application: %1").arg(*error));

    // 6. The event loop; "ready" once it runs.
    QTimer::singleShot(0, &app, [&app, arguments]() {
        app.ready();
        app.openAddresses(argumentsToAddresses(arguments, QDir::currentPath()));
    });
    const int code = QApplication::exec();
    app.shutDown();
    app.restartIfAsked();
    if (app.workStillRunning()) {
        // A slow command (a hung child process) must not hold the exit.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace quillbox
