// Reading many text files in one request: each path's text, empty for one
// that cannot be read as text, in order with earlier requests on the same
// paths, and bounded in how many paths one request takes.
#include "services/fsservice.h"

#include "test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillbox;

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// Sends requests to one service and waits, with a generous bound, for all
/// their answers; the answers come back in the order they arrived.
struct FsFixture {
    QThreadPool pool;
    FsService fs{&pool};
    std::vector<std::pair<QString, Result>> answers;

    void send(const QString &op, const QJsonObject &args)
    {
        fs.handle(op, args, [this, op](const Result &r) { answers.emplace_back(op, r); });
    }
    bool settle(size_t count)
    {
        const QDeadlineTimer bound(30'000);
        while (answers.size() < count && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return answers.size() >= count;
    }
};

QJsonObject pathsArg(const QStringList &paths) { return {{"paths", QJsonArray::fromStringList(paths)}}; }

}  // namespace

TEST(FsBulkRead, GivesEachTextAndEmptyForWhatCannotBeRead)
{
    ensureApp();
    QTemporaryDir dir;
    const QString fifo = dir.filePath("管道.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("文件夹.md");
    struct Case {
        const char *name;
        QByteArray bytes;  // written unless empty
        QString expected;
    };
    const Case cases[] = {
        {"中文笔记.md", QString("﻿见 [[乙]] 😀\r\n").toUtf8(), QString("﻿见 [[乙]] 😀\r\n")},
        {"空.md", "", ""},
        {"GBK.md", QByteArray("\xc4\xe3\xba\xc3"), ""},
        {"缺失.md", "", ""},
        {"管道.md", "", ""},
        {"文件夹.md", "", ""},
    };
    QStringList paths;
    for (const Case &c : cases) {
        paths << dir.filePath(QString::fromUtf8(c.name));
        if (!c.bytes.isEmpty())
            put(paths.last(), c.bytes);
    }
    put(dir.filePath("空.md"), "");
    paths << paths.first();  // a repeat is read once

    FsFixture f;
    f.send("readTextFiles", pathsArg(paths));
    ASSERT_TRUE(f.settle(1));
    const Result &r = f.answers.front().second;
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QJsonObject texts = r.value.toObject();
    EXPECT_EQ(texts.size(), std::size(cases));
    for (const Case &c : cases) {
        const QJsonValue text = texts.value(dir.filePath(QString::fromUtf8(c.name)));
        EXPECT_TRUE(text.isString()) << c.name;
        EXPECT_EQ(text.toString(), c.expected) << c.name;
    }
}

TEST(FsBulkRead, RefusesBadArguments)
{
    ensureApp();
    QStringList tooMany;
    for (int i = 0; i <= FsService::kMaxBulkPaths; ++i)
        tooMany << QStringLiteral("/tmp/%1.md").arg(i);
    struct Case {
        const char *name;
        QJsonObject args;
        QString error;
    };
    const Case cases[] = {
        {"no paths", {}, "缺少参数 paths（array）"},
        {"not a list", {{"paths", "/tmp/a.md"}}, "参数 paths 的类型不对：应为 array"},
        {"a relative path", pathsArg({"/tmp/a.md", "b.md"}), "路径必须是绝对路径：b.md"},
        {"not a string", {{"paths", QJsonArray{"/tmp/a.md", 7}}}, "路径必须是绝对路径："},
        {"too many", pathsArg(tooMany), "一次最多读取 1000 个文件"},
    };
    for (const Case &c : cases) {
        FsFixture f;
        f.send("readTextFiles", c.args);
        ASSERT_TRUE(f.settle(1)) << c.name;
        EXPECT_FALSE(f.answers.front().second.ok) << c.name;
        EXPECT_EQ(f.answers.front().second.error, c.error) << c.name;
    }
    FsFixture f;
    tooMany.removeLast();
    f.send("readTextFiles", pathsArg(tooMany));  // exactly the limit: all missing, all empty
    ASSERT_TRUE(f.settle(1));
    EXPECT_EQ(f.answers.front().second.value.toObject().size(), FsService::kMaxBulkPaths);
}

TEST(FsBulkRead, WaitsForEarlierRequestsOnItsPathsAndHoldsLaterOnes)
{
    ensureApp();
    QTemporaryDir dir;
    const QString a = dir.filePath("甲.md");
    const QString b = dir.filePath("乙.md");
    put(a, "旧");
    FsFixture f;
    for (int round = 0; round < 20; ++round) {
        const QString before = QStringLiteral("新 %1").arg(round);
        f.answers.clear();
        f.send("writeTextFile", {{"path", a}, {"contents", before}});
        f.send("readTextFiles", pathsArg({b, a}));
        f.send("writeTextFile", {{"path", b}, {"contents", "后写"}});
        f.send("remove", {{"path", b}});
        ASSERT_TRUE(f.settle(4));
        QStringList order;
        for (const auto &[op, r] : f.answers) {
            order << op;
            EXPECT_TRUE(r.ok) << op.toStdString() << r.error.toStdString();
        }
        // Each request waits for the one before it on a shared path.
        ASSERT_EQ(order, QStringList({"writeTextFile", "readTextFiles", "writeTextFile", "remove"}))
            << "round " << round;
        const QJsonObject texts = f.answers[1].second.value.toObject();
        EXPECT_EQ(texts.value(a).toString(), before) << "round " << round;
        EXPECT_EQ(texts.value(b).toString(), QString()) << "round " << round;
    }
}
