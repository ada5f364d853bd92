// read_lark_folder: the token taken from the address, the listing and the
// digest built from the documents the test lark-cli hands out.
#include "commands/larkbridge.h"
#include "test_lark_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace quillbox::commands;
using quillbox::testing::ScopedEnv;
using quillbox::testing::u8;

namespace {


// The query part is there so that the runs using this address also depend on the token being cut
// out correctly.
const QString kFolder = u8("https://a.feishu.cn/drive/folder/fldTok1?from=space");
// This is the text of a successful result: an empty folder is not an error.
const QString kEmpty = u8("（文件夹为空或没有可读取的文档）");
const QString kNoToken = u8("无法从链接提取文件夹 token：");

// Prepares the answers for a whole folder run. The client is first asked for the listing, answered
// under the key `list`, and then once for each document to be read, answered under `doc-` and its
// token. The tests compare the finished digest, and the recorded calls show which documents were
// fetched and in what order.
class LarkFolderTest : public ::testing::Test {
protected:
    QTemporaryDir m_case;
    ScopedEnv m_path{"PATH", quillbox::testing::pathWithFirst(quillbox::testing::fixturesDir())};
    ScopedEnv m_caseDir{"LARK_TEST_DIR", QFile::encodeName(m_case.path())};
    ScopedEnv m_limit{"QUILLBOX_LARK_TIMEOUT_MS", std::nullopt};

    void answer(const QString &key, const QByteArray &out, const QByteArray &err = {}, int code = 0)
    {
        quillbox::testing::writeFile(m_case.filePath(key + ".out"), out);
        quillbox::testing::writeFile(m_case.filePath(key + ".err"), err);
        quillbox::testing::writeFile(m_case.filePath(key + ".code"), QByteArray::number(code));
    }
    /// The listing, in the newer client's envelope.
    void list(const nlohmann::json &files)
    {
        // nlohmann/json turns a braced list into an object when each element is a pair that begins
        // with a string, hence the doubled braces around the inner members.
        const nlohmann::json envelope = {{"ok", true}, {"identity", "user"},
                                         {"data", {{"files", files}, {"has_more", false}}}};
        // The last argument turns off ASCII escaping, so Chinese names go out as plain UTF-8.
        answer("list", QByteArray::fromStdString(envelope.dump(2, ' ', false)));
    }
    /// The document a fetch of `token` returns; for a wiki page address, name
    /// it as the test client does: every character but A-Z, a-z, 0-9 as "_".
    void document(const QString &token, const QString &markdown)
    {
        const nlohmann::json envelope = {
            {"ok", true}, {"data", {{"document", {{"content", markdown.toStdString()}}}}}};
        answer("doc-" + token, QByteArray::fromStdString(envelope.dump(2, ' ', false)));
    }
    /// A fetch of `token` that reports a failure. (The real client writes
    /// failures to standard error; that road is covered by the fetch tests,
    /// here the message only needs to be short and known.)
    void failingDocument(const QString &token, const QString &error)
    {
        // The error is a JSON string, so the message built from it shows it in quotes.
        const nlohmann::json envelope = {{"ok", false}, {"error", error.toStdString()}};
        answer("doc-" + token, QByteArray::fromStdString(envelope.dump(2, ' ', false)), {}, 1);
    }
    QList<QStringList> calls() const
    {
        return quillbox::testing::recordedCalls(m_case.filePath("calls"));
    }
    /// The references fetched, in order.
    QStringList fetched() const
    {
        QStringList references;
        for (const QStringList &call : calls()) {
            // The listing call begins with "drive" and is passed over. In a fetch the arguments
            // are docs, +fetch, --api-version, v2, --doc and then the reference, at index 5.
            if (call.value(0) == "docs")
                references << call.value(5);
        }
        return references;
    }
};

// Type, name and token shape the digest; the other members only make the entry look like a real
// one. In particular `url` is not what a wiki page is fetched by: that address is built from the
// token.
nlohmann::json entry(const char *type, const QString &name, const char *token)
{
    return {{"type", type}, {"name", name.toStdString()}, {"token", token}, {"url", "https://x"},
            {"owner_id", "ou_1"}, {"created_time", "1700000000"}, {"modified_time", "1700000000"}};
}

TEST(LarkFolderToken, TakesTheTextAfterTheMarker)
{
    struct Case {
        const char *address;
        const char *token;  // nullptr: should fail
    };
    // The token runs from the first "/drive/folder/" to the next "/", "?" or "#", so the address
    // with two markers gives "one". Nothing between the marker and such a character is a failure,
    // and so is a marker in other letter case. The host is not looked at.
    const Case cases[] = {
        {"https://a.feishu.cn/drive/folder/fldAbc", "fldAbc"},
        {"https://a.feishu.cn/drive/folder/fldAbc?from=space_home#x", "fldAbc"},
        {"https://a.feishu.cn/drive/folder/fldAbc#part", "fldAbc"},
        {"https://a.feishu.cn/drive/folder/fldAbc/more", "fldAbc"},
        {"https://a.larksuite.com/drive/folder/文件夹", "文件夹"},
        {"x/drive/folder/one/drive/folder/two", "one"},
        {"https://a.feishu.cn/drive/folder/", nullptr},
        {"https://a.feishu.cn/drive/folder/?x=1", nullptr},
        {"https://a.feishu.cn/drive/folder/#x", nullptr},
        {"https://a.feishu.cn/drive/folder//fldAbc", nullptr},
        {"https://a.feishu.cn/Drive/Folder/fldAbc", nullptr},
        {"https://a.feishu.cn/docx/fldAbc", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const Outcome token = extractFolderToken(u8(c.address));
        EXPECT_EQ(token.ok, c.token != nullptr);
        // On failure the whole address is repeated after the message, query and fragment included.
        EXPECT_EQ(token.text, c.token ? u8(c.token) : kNoToken + u8(c.address));
    }
}

TEST_F(LarkFolderTest, AnAddressWithoutTokenStartsNothing)
{
    const QString address = u8("https://a.feishu.cn/Drive/Folder/fldAbc");
    const Outcome outcome = readLarkFolder(address);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, kNoToken + address);
    // The address is checked before any client is started.
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(LarkFolderTest, ListsWithTheFolderTokenAsCompactJson)
{
    list(nlohmann::json::array());
    EXPECT_EQ(readLarkFolder(u8("https://a.feishu.cn/drive/folder/fld\"文\\?q")).text, kEmpty);
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls()[0], (QStringList{"drive", "files", "list", "--params",
                                       u8("{\"folder_token\":\"fld\\\"文\\\\\"}")}));
}

TEST_F(LarkFolderTest, TenDocumentsAtMost)
{
    nlohmann::json files = nlohmann::json::array();
    QStringList sections;
    for (int i = 1; i <= 12; ++i) {
        const QString token = QStringLiteral("d%1").arg(i);
        // The pointer is good only until the end of this statement; that suffices because entry()
        // copies the token into the JSON value.
        files.push_back(entry("docx", u8("文档") + QString::number(i), token.toLatin1().constData()));
        document(token, u8("正文") + QString::number(i));
        // Only the first ten are expected as sections. Both %1 markers are filled by the one arg()
        // call.
        if (i <= 10)
            sections << u8("#### 文档：文档%1\n正文%1").arg(i);
    }
    list(files);

    const Outcome digest = readLarkFolder(kFolder);
    EXPECT_TRUE(digest.ok);
    // Documents over the limit are counted, 12 - 10 = 2, and not listed by name as other unread
    // entries are.
    EXPECT_EQ(digest.text, sections.join("\n\n") + u8("\n\n未读取的条目：另有 2 篇文档超出 10 篇上限未读取"));
    EXPECT_EQ(fetched().size(), 10);  // the two over the limit are never fetched
}

TEST_F(LarkFolderTest, AFailedFetchDoesNotCountTowardsTheLimit)
{
    nlohmann::json files = nlohmann::json::array();
    QStringList sections;
    for (int i = 1; i <= 11; ++i) {
        const QString token = QStringLiteral("d%1").arg(i);
        files.push_back(entry("docx", QStringLiteral("D%1").arg(i), token.toLatin1().constData()));
        // The first document is the one that fails, so d2 to d11 are exactly the ten that may be
        // read.
        if (i > 1) {
            document(token, QStringLiteral("body %1").arg(i));
            sections << QStringLiteral("#### %1D%2\nbody %2").arg(u8("文档："), QString::number(i));
        }
    }
    // A long failure: its message is cut to 80 code points, wide characters included.
    failingDocument("d1", u8("😀").repeated(100));
    list(files);

    // Unlike the limits of 200 and 300 inside the message, this cut to 80 counts the prefix as
    // well.
    const QString message = u8("读取飞书文档失败：\"") + u8("😀").repeated(70);  // 9 + 1 + 70 = 80
    EXPECT_EQ(readLarkFolder(kFolder).text,
              sections.join("\n\n") + u8("\n\n未读取的条目：D1（读取失败：") + message + u8("）"));
    // All eleven are fetched: if the failure used up one of the ten places, d11 would be left out.
    EXPECT_EQ(fetched().size(), 11);
}

TEST_F(LarkFolderTest, BuildsTheDigest)
{
    const QString emoji = u8("😀");
    struct Case {
        const char *name;
        nlohmann::json files;
        QString digest;
        QStringList fetched;
    };
    // These answers serve all the cases below, so the loop must not empty the folder. The trailing
    // spaces and line feed are there to show that a document goes into the digest untrimmed.
    document("short", u8("# 短\n\n正文  \n"));
    document("whole", emoji.repeated(6000));
    document("long", emoji.repeated(6001));
    document("https___feishu_cn_wiki_wikTok", u8("维基"));
    failingDocument("bad", "permission denied");

    // Entries that cannot be read are noted as name and type. A name that is missing or not a
    // string becomes （未命名）, a missing type leaves the brackets empty, and the entry 7, not even an
    // object, gets both. "DOCX" is not taken for "docx". The cut mark comes on top of the 6,000
    // code points. In the digests with "short", the document's own line feed and the blank line
    // before the notes make three line feeds in a row.
    const std::vector<Case> cases = {
        {"sheet entry", {entry("sheet", u8("预算"), "s1")}, u8("未读取的条目：预算（sheet）"), {}},
        {"only unsupported entries, no leading line feeds",
         {entry("folder", u8("子目录"), "f1"), entry("file", "a.pdf", "b1"),
          {{"name", "x"}, {"token", "t"}}, entry("DOCX", "caps", "c1"), 7},
         u8("未读取的条目：子目录（folder）、a.pdf（file）、x（）、caps（DOCX）、（未命名）（）"), {}},
        {"unnamed entry, and a name that is not a string",
         {{{"type", "docx"}, {"token", "short"}}, {{"type", "sheet"}, {"name", 5}}},
         u8("#### 文档：（未命名）\n# 短\n\n正文  \n\n\n未读取的条目：（未命名）（sheet）"), {"short"}},
        {"exactly 6,000 code points stay whole", {entry("docx", "w", "whole")},
         u8("#### 文档：w\n") + emoji.repeated(6000), {"whole"}},
        {"6,001 code points are cut and marked", {entry("docx", "l", "long")},
         u8("#### 文档：l\n") + emoji.repeated(6000) + u8("……（文档过长，已截断）"), {"long"}},
        {"wiki entry fetched by its page address", {entry("wiki", u8("知识库"), "wikTok")},
         u8("#### 文档：知识库\n维基"), {"https://feishu.cn/wiki/wikTok"}},
        {"sections, then unread entries in listing order",
         {entry("docx", "A", "short"), entry("bitable", u8("表"), "b"), entry("docx", "B", "bad"),
          entry("mindnote", "M", "m")},
         u8("#### 文档：A\n# 短\n\n正文  \n\n\n未读取的条目：表（bitable）、B（读取失败：飞书授权未就绪，"
            "请在终端运行 lark-cli auth login 完成授权（一次即可，长期有效）。详情：\"permission denied\"）、"
            "M（mindnote）"),
         {"short", "bad"}},
        {"empty folder", nlohmann::json::array(), kEmpty, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record grows with every run, so it is removed to let fetched() see this case alone.
        QFile::remove(m_case.filePath("calls"));
        list(c.files);
        const Outcome digest = readLarkFolder(kFolder);
        // The digest succeeds even when nothing could be read or a fetch failed; such entries
        // appear only in its closing note.
        EXPECT_TRUE(digest.ok);
        EXPECT_EQ(digest.text, c.digest);
        EXPECT_EQ(fetched(), c.fetched);
    }
}

TEST_F(LarkFolderTest, ReadsTheListingEnvelope)
{
    struct Case {
        const char *name;
        QByteArray out;
        QByteArray err;
        bool ok;
        QString text;
    };
    // A successful reply with `data` missing or `files` not an array reads as an empty folder,
    // whereas a document fetch treats missing content as a failure.
    const std::vector<Case> cases = {
        {"ok true without data", "{\"ok\":true}", "", true, kEmpty},
        {"ok true with files not an array", "{\"ok\":true,\"data\":{\"files\":{}}}", "", true, kEmpty},
        {"an older client's reply: code 0 and no ok",
         "{\"code\":0,\"data\":{\"files\":[{\"type\":\"sheet\",\"name\":\"S\",\"token\":\"s\"}],"
         "\"has_more\":false},\"msg\":\"success\"}",
         "", true, u8("未读取的条目：S（sheet）")},
        // Should fail: the folder command reports listing failures with the same texts.
        {"not signed in: envelope on standard error", "",
         "{\"ok\":false,\"error\":{\"type\":\"auth\",\"message\":\"need login\"}}", false,
         u8("飞书授权未就绪，请在终端运行 lark-cli auth login 完成授权（一次即可，长期有效）。详情："
            "lark-cli 输出无法解析：{\"ok\":false,\"error\":{\"type\":\"auth\",\"message\":\"need login\"}}")},
        {"reported failure", "{\"ok\":false,\"error\":\"folder not found\"}", "", false,
         u8("读取飞书文档失败：\"folder not found\"")},
        {"ok as a string", "{\"ok\":\"true\",\"data\":{\"files\":[]}}", "", false, u8("读取飞书文档失败：")},
        {"a listing nested 100,000 levels deep",
         "{\"ok\":true,\"data\":{\"files\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}}", "",
         false, u8("读取飞书文档失败：lark-cli 输出的嵌套超过 256 层，已拒绝读取")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces all three files of the listing answer, so nothing carries over between cases
        // and the folder need not be cleared.
        answer("list", c.out, c.err, c.ok ? 0 : 1);
        const Outcome outcome = readLarkFolder(kFolder);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.text, c.text);
    }

    QTemporaryDir empty;
    // Stays in force to the end of the test, so the cases that need the test client have to come
    // before it.
    ScopedEnv noClient("PATH", QFile::encodeName(empty.path()));
    EXPECT_EQ(readLarkFolder(kFolder).text, u8("未检测到 lark-cli，请先安装并完成 lark-cli auth login"));
}

TEST_F(LarkFolderTest, AHungFetchBecomesAnUnreadEntry)
{
    // A limit the listing and the quick fetch stay well inside, even on a loaded machine.
    ScopedEnv limit("QUILLBOX_LARK_TIMEOUT_MS", QByteArray("5000"));
    // The slow document comes first on purpose: the limit holds for each run of the client, not
    // for the whole folder, so the fast one must still be read after the slow one has used up its
    // 5 seconds.
    list({entry("docx", u8("慢"), "slow"), entry("docx", u8("快"), "fast")});
    document("slow", "never");
    quillbox::testing::writeFile(m_case.filePath("doc-slow.sleep"), "30");
    document("fast", u8("好"));

    // The hung fetch is noted after the sections like any other failed one, with the limit of 5000
    // ms given in seconds.
    EXPECT_EQ(readLarkFolder(kFolder).text,
              u8("#### 文档：快\n好\n\n未读取的条目：慢（读取失败：lark-cli 超过 5 秒仍未结束，已终止运行）"));
}

}  // namespace
