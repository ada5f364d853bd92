// Input from outside the program: inputs the fuzzers found, a child that
// prints too much, the names a save dialog answers and the types local files
// are served with.
#include "commands/childprocess.h"
#include "commands/larkbridge.h"
#include "schemes.h"
#include "services/dialogservice.h"
#include "test_lark_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillbox;
using quillbox::testing::u8;

// Every input kept under tests/fuzz/regressions/<target>/ goes through the
// same reader as in its fuzz target and must come back with an answer.
TEST(OutsideInput, FuzzRegressionsAreReadWithoutCrashing)
{
    const QString root = QStringLiteral(QUILLBOX_SOURCE_DIR "/tests/fuzz/regressions");
    int inputs = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString target = QFileInfo(path).dir().dirName();
        // Each input goes through readLarkOutput() first; the name of its folder then picks the
        // second reader, which is called just for replies that succeeded. What the second reader
        // returns is dropped, since coming back at all is what is tested there.
        const commands::LarkReply reply = commands::readLarkOutput(bytes, {});
        if (target == QLatin1String("lark_listing") && reply.succeeded)
            commands::readFolderListing(reply.envelope);
        else if (reply.succeeded)
            commands::documentMarkdown(reply.envelope);
        // Refusing an input is a valid outcome as long as the reply says why.
        EXPECT_TRUE(reply.succeeded || !reply.message.isEmpty());
        ++inputs;
    }
    // A wrong or empty folder would run the loop zero times and pass, so at least one input is
    // required.
    EXPECT_GT(inputs, 0);
}

TEST(OutsideInput, AChildPrintingWithoutEndIsStopped)
{
    // Should fail: `yes` never stops printing; the cap ends it.
    const commands::ChildRun run =
        commands::runChild(QStringLiteral("yes"), {QStringLiteral("墨笺")}, commands::kNoTimeLimit, 1024 * 1024);
    // No time limit is set, so the run has to end through the output cap of 1 MiB, and no more
    // than that may be kept.
    EXPECT_EQ(run.status, commands::ChildRun::Status::TooMuchOutput);
    EXPECT_LE(run.out.size(), 1024 * 1024);
    // `ok` is 2 bytes under a cap of 2: output that just fills the cap is not too much.
    const commands::ChildRun small = commands::runChild(QStringLiteral("printf"), {QStringLiteral("ok")},
                                                        commands::kNoTimeLimit, 2);
    EXPECT_EQ(small.status, commands::ChildRun::Status::Exited);
    EXPECT_EQ(small.out, "ok");
}

TEST(OutsideInput, SaveDialogNamesGetADocumentExtension)
{
    const QJsonArray markdown{QJsonObject{{"name", "Markdown"}, {"extensions", QJsonArray{"md"}}}};
    struct Case {
        const char *typed;
        QJsonArray filters;
        const char *saved;
    };
    // The `.5章` in 第1.5章 does not count as an extension, so .md is added, while .txt and .MD stay
    // as typed. The dot in the folder 书.d plays no part, a name that is just `.md` gets a second
    // one, and with no filters or an empty path nothing is added.
    const Case cases[] = {
        {"/书/章节", markdown, "/书/章节.md"},
        {"/书/第1.5章", markdown, "/书/第1.5章.md"},
        {"/书/.md", markdown, "/书/.md.md"},
        {"/书/章节.md", markdown, "/书/章节.md"},
        {"/书/章节.MD", markdown, "/书/章节.MD"},
        {"/书/章节.markdown", markdown, "/书/章节.markdown"},
        {"/书/章节.txt", markdown, "/书/章节.txt"},
        {"/书.d/章节", markdown, "/书.d/章节.md"},
        {"/书/章节", {}, "/书/章节"},
        {"", markdown, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withDocumentExtension(u8(c.typed), c.filters), u8(c.saved)) << c.typed;
}

TEST(OutsideInput, LocalFilesThatCouldRunScriptAreServedAsText)
{
    struct Case {
        const char *name;
        const char *type;
    };
    // The .html, .htm, .xhtml and .xml rows must come out as text/plain in place of their usual
    // types; the images and Markdown keep their own.
    const Case cases[] = {
        {"page.html", "text/plain"}, {"page.htm", "text/plain"}, {"page.xhtml", "text/plain"},
        {"data.xml", "text/plain"},  {"图.svg", "image/svg+xml"}, {"图.png", "image/png"},
        {"图.jpg", "image/jpeg"},    {"图.webp", "image/webp"},   {"文.md", "text/markdown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(localFileType(u8("/tmp/") + u8(c.name)), QByteArray(c.type)) << c.name;
}
