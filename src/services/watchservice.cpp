/*
 * Watches a folder tree and one file and tells the page when something in them changes. A `watch`
 * request stores root, file and limits, and rewatch() builds a watcher from them; its signals go
 * to changed(), which gathers bursts in a timer, and the timer runs report(), which rebuilds the
 * watcher and emits the event. A root that cannot be watched whole puts the service in a limited
 * state where only the file is followed.
 */
#include "services/watchservice.h"

#include "args.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace quillbox {

namespace {

/// The root and the folders below it the page's scan goes into.
QStringList foldersOf(const QString &root, const files::TreeLimits &limits, int most)
{
    QStringList folders{root};
    QList<std::pair<QString, int>> todo{{root, 0}};
    while (!todo.isEmpty()) {
        // The list serves as a stack, so the walk needs no recursion. The root is level 0: a depth
        // of 0 yields the root alone, 1 adds its direct subfolders.
        const auto [folder, level] = todo.takeLast();
        if (level >= limits.depth)
            continue;
        const QFileInfoList items =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &item : items) {
            const QString name = item.fileName();
            if (limits.skipNames.contains(name) || (limits.skipHidden && name.startsWith(QLatin1Char('.'))))
                continue;
            folders.append(item.filePath());
            // The root counts too. With `most` at 3 the walk stops on the fourth folder, and that
            // one extra entry is how rewatch() sees the excess.
            if (most > 0 && folders.size() > most)
                return folders;  // already more than may be watched
            todo.append({item.filePath(), level + 1});
        }
    }
    return folders;
}

}  // namespace

WatchService::WatchService(Emit send) : m_emit(std::move(send))
{
    m_quiet.setSingleShot(true);
    QObject::connect(&m_quiet, &QTimer::timeout, [this] { report(); });
    bool ok = false;
    const int most = qEnvironmentVariableIntValue("QUILLBOX_WATCH_MOST_FOLDERS", &ok);
    // Zero means no limit; an unset, unreadable or non-positive value ends up there.
    m_most = ok && most > 0 ? most : 0;
}

WatchService::~WatchService() = default;

std::span<const WatchService::Operation> WatchService::operationTable()
{
    static const Operation table[] = {
        {"watch", &WatchService::watch},
        {"stop", &WatchService::stopWatching},
    };
    return table;
}

void WatchService::stopWatching(const QJsonObject &, const Responder &respond)
{
    stop();
    respond(Result::success());
}

void WatchService::watch(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    QString rootError, fileError;
    const std::optional<QString> root = optionalAbsolutePath(args, "path", &rootError);
    const std::optional<QString> file = optionalAbsolutePath(args, "file", &fileError);
    const std::optional<qint64> depth = args.integer("depth");
    const std::optional<QJsonArray> skip = args.optionalArray("skipNames");
    const std::optional<bool> hidden = args.optionalBoolean("skipHidden", false);
    // This check must come before `*depth`, `*skip` and `*hidden` are dereferenced below.
    if (args.failed())
        return respond(Result::failure(args.error()));
    if (!root || !file)
        return respond(Result::failure(!root ? rootError : fileError));
    // A requested depth of 20 becomes 8, and a negative one 0.
    files::TreeLimits limits{int(std::clamp<qint64>(*depth, 0, 8)), {}, *hidden};
    for (const QJsonValue &name : *skip)
        limits.skipNames.insert(name.toString());
    // The limited state sticks to its root, so asking again for the same root does not repeat the
    // walk; another root gets a fresh try.
    const bool sameRoot = *root == m_root;
    m_root = *root;
    m_file = *file;
    m_limits = limits;
    if (!sameRoot)
        m_limited = false;
    const bool whole = rewatch();
    respond(Result::success(QJsonObject{{"watching", whole}}));
}

bool WatchService::rewatch()
{
    if (m_limited || (m_root.isEmpty() && m_file.isEmpty())) {
        stop();
        if (m_limited && !m_file.isEmpty()) {
            // the open document is still followed, whatever the workspace's size
            m_watcher = std::make_unique<QFileSystemWatcher>();
            QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, [this] { changed(); });
            m_watcher->addPath(m_file);
        }
        return !m_limited;
    }
    QStringList wanted;
    if (!m_root.isEmpty() && QFileInfo(m_root).isDir())
        wanted = foldersOf(m_root, m_limits, m_most);
    bool refused = m_most > 0 && wanted.size() > m_most;
    auto watcher = std::make_unique<QFileSystemWatcher>();
    // addPaths returns the paths it could not watch; a single one makes the whole root count as
    // refused.
    if (!refused && !wanted.isEmpty())
        refused = !watcher->addPaths(wanted).isEmpty();
    if (refused) {
        // Must be set before the nested call, which then takes the limited branch above and ends
        // there. It also keeps the event from being sent again for this root.
        m_limited = true;
        m_emit(QStringLiteral("fs-watch-limited"), QJsonObject{{"path", m_root}});
        return rewatch();
    }
    // A file that does not exist now is tried again at the next rewatch().
    if (!m_file.isEmpty() && QFileInfo::exists(m_file))
        watcher->addPath(m_file);
    QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, [this] { changed(); });
    QObject::connect(watcher.get(), &QFileSystemWatcher::fileChanged, [this] { changed(); });
    // The old watcher is replaced only once the new one is complete, and its connections go with
    // it.
    m_watcher = std::move(watcher);
    return true;
}

void WatchService::changed()
{
    // The first change of a burst starts the clock. Each later one restarts the quiet period, but
    // never past kLongestMs in total: were the two constants 300 and 2000, a change at 1900 ms
    // would wait only 100. Rebuilding is left to the timer, so a watcher is not destroyed inside
    // its own signal.
    if (!m_quiet.isActive())
        m_first.start();
    const qint64 waited = m_first.elapsed();
    m_quiet.start(int(qMax<qint64>(0, qMin<qint64>(kQuietMs, kLongestMs - waited))));
}

void WatchService::report()
{
    // New folders are watched and gone ones dropped before the page looks;
    // a file replaced by a rename is watched again under its name.
    rewatch();
    // If the rebuild has just been refused, "fs-watch-limited" goes out before this event.
    m_emit(QStringLiteral("fs-changed"), QJsonObject{{"path", m_root}});
}

void WatchService::stop()
{
    // Stopping the timer drops a report still waiting. Root, file and the limited state are kept.
    m_quiet.stop();
    m_watcher.reset();
}

}  // namespace quillbox
