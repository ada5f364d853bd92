// Following a workspace on disk: a burst of changes is one event, new
// folders are followed after it, the open document is followed through an
// atomic rename, and a workspace over the folder limit is said once.
#include "services/watchservice.h"

#include "test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillbox;

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Watching {
    QStringList events;
    WatchService service{[this](const QString &event, const QJsonValue &) { events << event; }};

    bool follow(const QString &root, const QString &file)
    {
        std::optional<Result> answer;
        service.handle("watch", {{"path", root}, {"file", file}, {"depth", 3}, {"skipNames", QJsonArray{"node_modules"}},
                                 {"skipHidden", true}},
                       [&](const Result &r) { answer = r; });
        return answer && answer->ok && answer->value.toObject().value("watching").toBool();
    }
    /// Runs the event loop until `count` events came, then a while longer
    /// than the gathering lasts, so that a second report would be seen.
    bool settle(int count)
    {
        const QDeadlineTimer bound(20'000);
        while (events.size() < count && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QDeadlineTimer after(3 * WatchService::kLongestMs);
        while (!after.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return events.size() >= count;
    }
};

}  // namespace

TEST(Watch, ABurstOfChangesIsOneEventAndNewFoldersAreFollowed)
{
    ensureApp();
    QTemporaryDir dir;
    put(dir.filePath("甲.md"), "甲");
    Watching w;
    ASSERT_TRUE(w.follow(dir.path(), dir.filePath("甲.md")));

    // a checkout: 500 files in 20 new folders, and the open document
    for (int d = 0; d < 20; ++d) {
        QDir(dir.path()).mkpath(QStringLiteral("src/模块%1").arg(d));
        for (int f = 0; f < 25; ++f)
            put(dir.filePath(QStringLiteral("src/模块%1/文件%2.md").arg(d).arg(f)), "x");
    }
    put(dir.filePath("甲.md"), "检出后的甲");
    ASSERT_TRUE(w.settle(1));
    EXPECT_LE(w.events.size(), 2) << "the burst took longer than the longest gathering";
    EXPECT_EQ(w.events.filter("fs-changed").size(), w.events.size());

    // a file in a folder the checkout made is followed now
    w.events.clear();
    put(dir.filePath("src/模块7/新.md"), "新");
    ASSERT_TRUE(w.settle(1));
    EXPECT_EQ(w.events, QStringList({"fs-changed"}));

    // a sync tool's atomic rename over the open document, then a change of it
    w.events.clear();
    put(dir.filePath(".甲.tmp"), "同步的甲");
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath(".甲.tmp")).constData(),
                       QFile::encodeName(dir.filePath("甲.md")).constData()), 0);
    ASSERT_TRUE(w.settle(1));
    w.events.clear();
    put(dir.filePath("甲.md"), "再改一次");
    ASSERT_TRUE(w.settle(1));
    EXPECT_EQ(w.events, QStringList({"fs-changed"}));
}

TEST(Watch, OverTheFolderLimitSaysSoOnceAndStillFollowsTheOpenDocument)
{
    ensureApp();
    qputenv("QUILLBOX_WATCH_MOST_FOLDERS", "3");
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        QDir(dir.path()).mkpath(QStringLiteral("夹%1").arg(i));
    put(dir.filePath("甲.md"), "甲");
    Watching w;
    qunsetenv("QUILLBOX_WATCH_MOST_FOLDERS");
    EXPECT_FALSE(w.follow(dir.path(), dir.filePath("甲.md")));
    EXPECT_FALSE(w.follow(dir.path(), dir.filePath("甲.md")));  // another document opened
    EXPECT_EQ(w.events, QStringList({"fs-watch-limited"}));

    w.events.clear();
    put(dir.filePath("新.md"), "新");  // the tree is not followed…
    put(dir.filePath("甲.md"), "改过的甲");  // …the open document is
    ASSERT_TRUE(w.settle(1));
    EXPECT_EQ(w.events, QStringList({"fs-changed"}));
}
