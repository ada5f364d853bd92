// Draft history: snapshots stored once per text, compressed, outside the
// workspace; at most one per interval unless kept; old ones thinned to one
// a day; a move takes the history along; texts no snapshot names are dropped.
#include "services/historystore.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillbox;
using history::Limits;
using history::Snapshot;
using history::Store;

namespace {

// Times are in milliseconds, the unit of currentMSecsSinceEpoch, so the tests can add them
// straight to a start time.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kDay = 24 * 60 * kMinute;

// Walks the tree below `objects` at any depth, because each object lies in a subfolder named after
// the start of its hash. The order is whatever the directory gives, so callers compare only the
// number of names.
QStringList objects(const QString &root)
{
    QStringList found;
    QDirIterator it(root + QStringLiteral("/objects"), {QStringLiteral("*.br")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QFileInfo(it.next()).fileName());
    return found;
}

// Reads the texts in the order the store lists them. A text that cannot be read becomes "?", so
// the comparison in the test fails at that position instead of coming out one entry short.
QStringList texts(const Store &store, const QString &path)
{
    QString error;
    QStringList out;
    const QList<Snapshot> snapshots = store.list(path, &error).value();
    for (const Snapshot &s : snapshots)
        out.append(store.read(s.hash, &error).value_or(QStringLiteral("?")));
    return out;
}

TEST(HistoryStore, KeepsOnePerIntervalTheNewestSaveStandingForIt)
{
    QTemporaryDir dir;
    Store store(dir.path());
    const QString doc = QStringLiteral("/ws/读书笔记.md");
    const Limits limits{5 * kMinute, 30};
    // Starting from the present keeps these snapshots far too young for thinning, so only the
    // interval rule decides what stays.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    struct Save {
        qint64 at;
        const char *text;
        bool kept;
    };
    const Save saves[] = {
        {0, "一", false},
        {2 * kMinute, "一二", false},             // same interval: replaces 一
        {4 * kMinute, "一二三", false},           // still the interval begun at 0
        {6 * kMinute, "一二三四", false},         // a new interval
        {7 * kMinute, "一二三四", false},         // the same text again: nothing
        {8 * kMinute, "他人的版本", true},        // kept before an overwrite
        {8 * kMinute + 1000, "我的版本", false},  // does not replace a kept one
    };
    for (const Save &s : saves)
        ASSERT_FALSE(store.record(doc, QString::fromUtf8(s.text), 3, t0 + s.at, limits, s.kept));
    // The saves at 0, 2 and 4 minutes share one interval and leave 一二三. The save at 6 minutes
    // opens the next. The kept text at 8 minutes falls inside that interval, yet gets an entry of
    // its own and leaves 一二三四 in place.
    EXPECT_EQ(texts(store, doc), (QStringList{"一二三", "一二三四", "他人的版本", "我的版本"}));
    QString error;
    const QList<Snapshot> list = *store.list(doc, &error);
    // The entry takes the time of the save that replaced it, while the interval still counts from
    // 0: the save at 6 minutes is only 2 minutes after this time, yet it began a new interval.
    EXPECT_EQ(list.at(0).time, t0 + 4 * kMinute);
    EXPECT_TRUE(list.at(2).kept);
    // The replaced texts are gone from the store; each kept text is there once.
    EXPECT_EQ(objects(dir.path()).size(), 4);
}

TEST(HistoryStore, IntervalZeroKeepsEverySaveAndSharesEqualTexts)
{
    QTemporaryDir dir;
    Store store(dir.path());
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    const Limits everySave{0, 30};
    // Saves one millisecond apart each stay, since an interval of 0 never lets one replace
    // another.
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(store.record("/ws/a.md", QStringLiteral("第%1版").arg(i), 2, t0 + i, everySave, false));
    ASSERT_FALSE(store.record("/ws/b.md", QStringLiteral("第0版"), 2, t0 + 5, everySave, false));
    EXPECT_EQ(texts(store, "/ws/a.md"), (QStringList{"第0版", "第1版", "第2版"}));
    EXPECT_EQ(objects(dir.path()).size(), 3);  // 第0版 stored once for both documents
}

TEST(HistoryStore, ThinsOldSnapshotsToTheLastOfEachDay)
{
    // Thirty days before June 30 is May 31, so the May snapshots are old and those of June 20 are
    // not. A fixed time keeps the result the same on whatever day the test runs.
    const qint64 now = QDateTime(QDate(2026, 6, 30), QTime(12, 0)).toMSecsSinceEpoch();
    const auto at = [](int month, int day, int hour) {
        return QDateTime(QDate(2026, month, day), QTime(hour, 0)).toMSecsSinceEpoch();
    };
    // The letters stand where the hashes go, so the result can be read by name. May 1 keeps only
    // its last entry, c; b goes although its kept flag is set, so that flag does not protect a
    // snapshot from thinning.
    const QList<Snapshot> all = {
        {at(5, 1, 9), 0, "a", 1, false},  {at(5, 1, 15), 0, "b", 1, true}, {at(5, 1, 20), 0, "c", 1, false},
        {at(5, 2, 9), 0, "d", 1, false},  {at(6, 20, 9), 0, "e", 1, false}, {at(6, 20, 10), 0, "f", 1, false},
    };
    QStringList kept;
    for (const Snapshot &s : history::thinned(all, now, 30))
        kept.append(s.hash);
    EXPECT_EQ(kept, (QStringList{"c", "d", "e", "f"}));  // June 20 is within 30 days
}

TEST(HistoryStore, AMoveTakesTheHistoryAlong)
{
    QTemporaryDir dir;
    Store store(dir.path());
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    // An interval of 0 lets both saves survive, so the move has two entries whose order can be
    // checked.
    ASSERT_FALSE(store.record("/ws/稿.md", "旧", 1, t0, {0, 30}, false));
    ASSERT_FALSE(store.record("/ws/稿.md", "新", 1, t0 + 1, {0, 30}, false));
    ASSERT_FALSE(store.move("/ws/稿.md", "/ws/卷一/第一章.md"));
    EXPECT_EQ(texts(store, "/ws/卷一/第一章.md"), (QStringList{"旧", "新"}));
    EXPECT_TRUE(texts(store, "/ws/稿.md").isEmpty());
    // Moving a document that has no history counts as success, not as an error.
    EXPECT_FALSE(store.move("/ws/没有历史.md", "/ws/别处.md"));
}

TEST(HistoryStore, StoresCompressedAndRefusesDamagedOrUnknownSnapshots)
{
    QTemporaryDir dir;
    Store store(dir.path());
    const QString longText = QString(QStringLiteral("春眠不觉晓，处处闻啼鸟。\n")).repeated(2000);
    ASSERT_FALSE(store.record("/ws/a.md", longText, 1, QDateTime::currentMSecsSinceEpoch(), {}, false));
    QString error;
    const Snapshot s = store.list("/ws/a.md", &error)->first();
    const QString object = dir.path() + "/objects/" + s.hash.left(2) + "/" + s.hash + ".br";
    // A line is 12 characters of 3 bytes and a line feed, 37 bytes; 2000 of them make 74,000
    // bytes, so the object must be smaller than 3,700.
    EXPECT_LT(QFileInfo(object).size(), longText.toUtf8().size() / 20);
    EXPECT_EQ(store.read(s.hash, &error).value_or(QString()), longText);

    QFile f(object);
    // Opening with WriteOnly alone empties the file first, so nothing of the compressed text is
    // left behind the new bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not brotli");
    f.close();
    EXPECT_FALSE(store.read(s.hash, &error));
    EXPECT_EQ(error, QStringLiteral("历史版本已损坏"));
    EXPECT_FALSE(store.read(QString(64, u'0'), &error));
    // The hash becomes part of a file path, so a string with separators and dots in it must give
    // no text.
    EXPECT_FALSE(store.read(QStringLiteral("../../etc/passwd"), &error));
}

}  // namespace
