// Requests that name a workspace folder (`within`) read and write only what
// lies inside it once every link is followed; without it, links are followed
// as before, so a document opened on purpose still saves through its link.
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

using namespace quillbox;

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

Result ask(FsService &fs, const QString &op, const QJsonObject &args)
{
    std::optional<Result> answer;
    fs.handle(op, args, [&](const Result &r) { answer = r; });
    const QDeadlineTimer bound(30'000);
    while (!answer && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer.value_or(Result::failure("no answer"));
}

/// A workspace with a journal whose `self.md`, one entry and one folder are
/// links to an outside folder, beside an ordinary entry and a link that
/// stays inside.
struct Layout {
    QTemporaryDir root;
    QString ws, journal, outside;
    Layout()
    {
        ws = root.filePath("ws");
        journal = ws + "/journal";
        outside = root.filePath("outside");
        QDir().mkpath(journal);
        QDir().mkpath(outside + "/folder");
        put(outside + "/profile", "export SECRET=1\n");
        put(outside + "/2020-01-01.md", "外面的日记");
        put(journal + "/2024-05-01.md", "里面的日记");
        QFile::link(outside + "/profile", journal + "/self.md");
        QFile::link(outside + "/2020-01-01.md", journal + "/2020-01-01.md");
        QFile::link(outside + "/folder", journal + "/素材");
        QFile::link(journal + "/2024-05-01.md", journal + "/2024-05-02.md");
        QFile::link(outside + "/gone.md", journal + "/dangling.md");
    }
};

}  // namespace

TEST(FsWithin, WritesOnItsOwnNeverLandOutsideThroughALink)
{
    ensureApp();
    Layout l;
    QThreadPool pool;
    FsService fs(&pool);
    struct Case {
        const char *op;
        QString path;
        bool ok;
    };
    const Case cases[] = {
        {"writeTextFile", l.journal + "/self.md", false},            // link to a start-up file outside
        {"writeTextFile", l.journal + "/dangling.md", false},        // a link to a file not there yet
        {"writeFile", l.journal + "/素材/粘贴.png", false},            // a folder link leading outside
        {"writeTextFile", l.journal + "/2024-05-02.md", true},       // a link that stays inside
        {"writeTextFile", l.journal + "/新的/深处.md", false},         // no such folder: nothing to write into
        {"writeTextFile", l.journal + "/新.md", true},
    };
    for (const Case &c : cases) {
        const Result r = ask(fs, c.op, {{"path", c.path}, {c.op == QString("writeFile") ? "data" : "contents", "bW9kZWw="},
                                        {"within", l.ws}});
        EXPECT_EQ(r.ok, c.ok) << c.op << " " << c.path.toStdString() << " " << r.error.toStdString();
        if (!c.ok && c.path.endsWith("self.md"))
            EXPECT_TRUE(r.error.contains("工作区以外")) << r.error.toStdString();
    }
    EXPECT_EQ(contents(l.outside + "/profile"), "export SECRET=1\n");
    EXPECT_FALSE(QFile::exists(l.outside + "/gone.md"));
    EXPECT_FALSE(QFile::exists(l.outside + "/folder/粘贴.png"));
    EXPECT_EQ(contents(l.journal + "/2024-05-01.md"), "bW9kZWw=");  // written through the inside link

    // A document opened on purpose names no folder and still saves through its link.
    ASSERT_TRUE(ask(fs, "writeTextFile", {{"path", l.journal + "/self.md"}, {"contents", "作者写的"}}).ok);
    EXPECT_EQ(contents(l.outside + "/profile"), "作者写的");
    EXPECT_TRUE(QFileInfo(l.journal + "/self.md").isSymLink());
}

TEST(FsWithin, BulkReadsLeaveOutWhatLinksLeadOutside)
{
    ensureApp();
    Layout l;
    QThreadPool pool;
    FsService fs(&pool);

    const Result listed = ask(fs, "readDir", {{"path", l.journal}, {"within", l.ws}});
    ASSERT_TRUE(listed.ok) << listed.error.toStdString();
    QStringList names;
    for (const QJsonValue &item : listed.value.toArray())
        names << item.toObject().value("name").toString();
    names.sort();
    EXPECT_EQ(names, QStringList({"2024-05-01.md", "2024-05-02.md"}));  // no outside link, dangling or not

    const Result one = ask(fs, "readTextFile", {{"path", l.journal + "/2020-01-01.md"}, {"within", l.ws}});
    EXPECT_FALSE(one.ok);
    EXPECT_TRUE(one.error.contains("工作区以外"));

    const QStringList paths = {l.journal + "/2020-01-01.md", l.journal + "/2024-05-02.md"};
    const Result many = ask(fs, "readTextFiles", {{"paths", QJsonArray::fromStringList(paths)}, {"within", l.ws}});
    ASSERT_TRUE(many.ok) << many.error.toStdString();
    EXPECT_EQ(many.value.toObject().value(paths[0]).toString(), "");
    EXPECT_EQ(many.value.toObject().value(paths[1]).toString(), "里面的日记");

    // A listing of a folder that is itself a link out of the workspace is refused.
    EXPECT_FALSE(ask(fs, "readDir", {{"path", l.journal + "/素材"}, {"within", l.ws}}).ok);
    // Without a folder named, reads follow links as before.
    EXPECT_EQ(ask(fs, "readTextFile", {{"path", l.journal + "/2020-01-01.md"}}).value.toString(), "外面的日记");
}
