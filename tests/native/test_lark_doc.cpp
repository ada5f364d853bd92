// read_lark_doc and its runner, driven through the test lark-cli first on the
// search path.
#include "commands/larkbridge.h"
#include "commands/larksettings.h"
#include "commands/unicodetext.h"
#include "test_lark_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

using namespace quillbox::commands;
using quillbox::testing::ScopedEnv;
using quillbox::testing::u8;

namespace {


// These texts are compared whole with what the commands return, so a change of wording there has
// to be made here too. This prefix is expected where the failure text speaks of signing in,
// tokens, scopes or permission.
const QString kHint = u8("飞书授权未就绪，请在终端运行 lark-cli auth login 完成授权（一次即可，长期有效）。详情：");
const QString kGeneric = u8("读取飞书文档失败：");
// Never expected alone: it follows the sign-in hint or the generic prefix, and the client's
// standard error comes after it.
const QString kUnreadable = u8("lark-cli 输出无法解析：");
const QString kTooDeep = u8("读取飞书文档失败：lark-cli 输出的嵌套超过 256 层，已拒绝读取");

/// True once `pid` has ended (gone, or a zombie waiting for its parent),
/// allowing it twenty seconds (a loaded machine is slow to reap).
bool processEnded(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        // Signal 0 delivers nothing and only asks whether the process exists. A zombie still
        // counts as existing, which is why its state is looked up as well.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        const QByteArray stat = quillbox::testing::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The command name stands in parentheses and may hold spaces or a ")" itself, so the last
        // one is searched for. In "123 (sh) Z 1" the state letter comes two characters after it.
        // An unreadable file gives -1 and the loop tries again.
        const qsizetype close = stat.lastIndexOf(')');
        if (close > 0 && stat.mid(close + 2, 1) == "Z")
            return true;
        // 2000 rounds of 10 ms make the twenty seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Gives each test a folder of its own, through which it talks to the test client: the test writes
// the answers there before a run and reads the recorded arguments, pids and run log afterwards.
// The environment variables are set before the test body starts, and the client inherits them.
class LarkTest : public ::testing::Test {
protected:
    // Must stay ahead of m_caseDir, which uses its path: members are initialised in the order they
    // are declared.
    QTemporaryDir m_case;
    ScopedEnv m_path{"PATH", quillbox::testing::pathWithFirst(quillbox::testing::fixturesDir())};
    ScopedEnv m_caseDir{"LARK_TEST_DIR", QFile::encodeName(m_case.path())};
    // Unset, so that a limit in the environment of whoever runs the tests has no effect and the
    // default applies.
    ScopedEnv m_limit{"QUILLBOX_LARK_TIMEOUT_MS", std::nullopt};

    /// What the double answers for `key` (doc-K, fetch or list).
    void answer(const QString &key, const QByteArray &out, const QByteArray &err = {}, int code = 0)
    {
        // All three files are written on every call, so an error text or exit code from an earlier
        // answer under the same key cannot linger.
        quillbox::testing::writeFile(m_case.filePath(key + ".out"), out);
        quillbox::testing::writeFile(m_case.filePath(key + ".err"), err);
        quillbox::testing::writeFile(m_case.filePath(key + ".code"), QByteArray::number(code));
    }
    QList<QStringList> calls() const
    {
        return quillbox::testing::recordedCalls(m_case.filePath("calls"));
    }
};

/// A success envelope as the real client prints it (indented, non-ASCII as is).
QByteArray fetchSuccess(const QByteArray &contentJson)
{
    // The content is pasted in as raw JSON, so callers bring their own quotes and escapes: "\"x\""
    // makes a string and "42" a number, which is how the wrong-type case is built.
    return "{\n  \"ok\": true,\n  \"identity\": \"user\",\n  \"data\": {\n    \"document\": {\n"
           "      \"content\": " + contentJson + ",\n      \"document_id\": \"doxcnA1\",\n"
           "      \"revision_id\": 7\n    }\n  }\n}\n";
}

TEST_F(LarkTest, PassesTheTenArgumentsUnchangedWithNoStandardInput)
{
    answer("fetch", fetchSuccess("\"x\""));
    // A shell would split this at the spaces, drop the quotes, expand $HOME and end the command at
    // the semicolon. It has to arrive as one unchanged argument.
    const QString reference = u8("https://a.feishu.cn/docx/Ab1?x=1&y=\"two words\" 中文 $HOME;*");

    ASSERT_TRUE(larkFetchDoc(reference).ok);

    const QList<QStringList> recorded = calls();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0], (QStringList{"docs", "+fetch", "--api-version", "v2", "--doc", reference,
                                        "--doc-format", "markdown", "--format", "json"}));
    // The file the test client leaves about its standard input must say 0.
    EXPECT_EQ(quillbox::testing::readFile(m_case.filePath("stdin")).trimmed(), "0");
}

TEST_F(LarkTest, ReadsTheEnvelopeAsTheClientPrintsIt)
{
    // `out`, `err` and `code` are what the client hands back; `text` is the whole expected result,
    // the Markdown on success and the message on failure.
    struct Case {
        const char *name;
        QByteArray out;
        QByteArray err;
        int code;
        bool ok;
        QString text;
    };
    const QByteArray authEnvelope =
        "{\n  \"ok\": false,\n  \"identity\": \"user\",\n  \"error\": {\n    \"type\": \"auth\",\n"
        "    \"code\": 99991679,\n    \"message\": \"no access token available for user\",\n"
        "    \"hint\": \"run: lark-cli auth login to re-authorize\"\n  }\n}\n";
    // With nothing on standard output, the envelope on standard error is not parsed but quoted as
    // plain text. The cut to 200 includes the 16 characters of kUnreadable, so 184 characters of
    // the envelope remain. Counting with left() works here because each character is a single
    // UTF-16 unit.
    const QString authFailure = kUnreadable + QString::fromUtf8(authEnvelope);
    const QString pathEmoji = u8("😀");

    // The exit code does not decide: success needs `ok` to be true, or to be missing while `code`
    // is the number 0. A failure is told by `error`, else by `message`, else by the trimmed
    // standard error. JSON values are written compactly, strings with their quotes and object keys
    // sorted, so "message" comes before "type" although it was sent after it. In the nesting case
    // the outer object and 254 brackets make 255 levels. The literal "a\xff" ends before the b
    // because b would be read as another hex digit.
    const std::vector<Case> cases = {
        {"success keeps the Markdown exactly, untrimmed", fetchSuccess("\"  # 标题\\n\\n正文 😀\\t \\n\""),
         "[fetch] warning: 1 image skipped\n", 0, true, u8("  # 标题\n\n正文 😀\t \n")},
        {"content the empty string resolves to it", fetchSuccess("\"\""), "", 0, true, ""},
        {"a non-zero exit with a success envelope is a success", fetchSuccess("\"正文\""), "", 3, true,
         u8("正文")},
        {"white space around the JSON, U+3000 and U+FEFF included",
         "\xef\xbb\xbf \xe3\x80\x80\n" + fetchSuccess("\"a\"") + "\xc2\xa0\n", "", 0, true, "a"},
        {"invalid UTF-8 becomes the replacement character", fetchSuccess("\"a\xff" "b\""), "", 0, true,
         u8("a\uFFFDb")},
        // Should fail: every value of `ok` but the JSON value true.
        {"ok as the string true", "{\"ok\":\"true\",\"data\":{\"document\":{\"content\":\"x\"}}}", "", 0,
         false, kGeneric},
        {"ok as the number 1", "{\"ok\":1,\"data\":{\"document\":{\"content\":\"x\"}}}", "why\n", 0,
         false, kGeneric + "why"},
        {"ok true without data", "{\"ok\":true}", "", 0, false, u8("lark-cli 返回成功但缺少文档内容")},
        {"ok true with the content a number", fetchSuccess("42"), "", 0, false,
         u8("lark-cli 返回成功但缺少文档内容")},
        {"ok true with data.document a string", "{\"ok\":true,\"data\":{\"document\":\"x\"}}", "", 0,
         false, u8("lark-cli 返回成功但缺少文档内容")},
        {"error a string keeps its quotes", "{\"ok\":false,\"error\":\"no such doc\"}", "", 1, false,
         kGeneric + "\"no such doc\""},
        {"error an object mentioning permission gives the sign-in hint",
         "{\"ok\":false,\"error\":{\"type\":\"permission\",\"message\":\"权限不足: Permission denied\"}}",
         "", 1, false, kHint + u8("{\"message\":\"权限不足: Permission denied\",\"type\":\"permission\"}")},
        {"error is preferred to message", "{\"ok\":false,\"error\":\"e\",\"message\":\"m\"}", "", 1, false,
         kGeneric + "\"e\""},
        {"error null is written null", "{\"ok\":false,\"error\":null}", "", 1, false, kGeneric + "null"},
        {"message only, non-ASCII as it is", "{\"ok\":false,\"message\":\"文档不存在\\n\"}", "", 1, false,
         kGeneric + u8("\"文档不存在\\n\"")},
        {"neither error nor message: the trimmed standard error", "{\"ok\":false}",
         " \n something broke \n", 1, false, kGeneric + "something broke"},
        {"neither, and nothing on standard error", "{\"ok\":false}", "", 1, false, kGeneric},
        {"a top-level array is a failure told by standard error", "[{\"ok\":true}]", "\tarray here\n", 0,
         false, kGeneric + "array here"},
        {"a top-level string has no members", "\"ok\"", "", 0, false, kGeneric},
        {"empty output", "", "", 0, false, kGeneric + kUnreadable},
        {"non-JSON output with login on standard error, untrimmed", "Usage: lark-cli docs +fetch",
         "Please run LOGIN first\n", 1, false, kHint + kUnreadable + "Please run LOGIN first\n"},
        {"the real client's failure: envelope on standard error, exit 3", "", authEnvelope, 3, false,
         kHint + authFailure.left(200)},
        {"Chinese keyword", "{\"ok\":false,\"error\":\"请先登录飞书\"}", "", 1, false,
         kHint + u8("\"请先登录飞书\"")},
        {"keyword in capitals", "{\"ok\":false,\"message\":\"TOKEN EXPIRED\"}", "", 1, false,
         kHint + "\"TOKEN EXPIRED\""},
        {"no ok but code 0, as older clients print", "{\"code\":0,\"data\":{\"document\":{\"content\":\"旧\"}},"
         "\"msg\":\"success\"}", "", 0, true, u8("旧")},
        {"no ok and code 0.0", "{\"code\":0.0,\"data\":{\"document\":{\"content\":\"c\"}}}", "", 0, true, "c"},
        // Should fail: only a missing `ok` with the number 0 is read as success.
        {"ok false with code 0", "{\"ok\":false,\"code\":0,\"data\":{\"document\":{\"content\":\"c\"}}}",
         "", 0, false, kGeneric},
        {"no ok and code \"0\"", "{\"code\":\"0\",\"data\":{\"document\":{\"content\":\"c\"}}}", "", 0,
         false, kGeneric},
        {"no ok and code 1 with msg", "{\"code\":1,\"msg\":\"denied\"}", "boom", 1, false, kGeneric + "boom"},
        {"a member nested 255 levels deep is read", "{\"ok\":true,\"extra\":" + QByteArray(254, '[')
         + QByteArray(254, ']') + ",\"data\":{\"document\":{\"content\":\"深\"}}}", "", 0, true, u8("深")},
        // Should fail: output nested past the limit is refused before it is parsed.
        {"output nested 100,000 levels deep", QByteArray(100'000, '[') + QByteArray(100'000, ']'), "", 0,
         false, kTooDeep},
        {"brackets inside strings do not count", fetchSuccess("\"" + QByteArray(1000, '[') + "\""), "", 0,
         true, QString(1000, '[')},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's answers and recorded calls, so each case starts from an
        // empty folder.
        quillbox::testing::clearFolder(m_case.path());
        answer("fetch", c.out, c.err, c.code);
        const Outcome outcome = readLarkDoc(u8("https://a.feishu.cn/docx/Ab1"));
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.text, c.text);
    }
}

TEST_F(LarkTest, CutsFailureTextsByCodePoints)
{
    // U+20000 and U+1F600 take two UTF-16 units each: a cut by units would
    // keep half as many characters, or split a pair.
    const QString wide = u8("𠀀");
    const QString emoji = u8("😀");
    struct Case {
        const char *name;
        QString failureText;
        QString message;
    };
    // The limit covers the failure text alone, not the prefix. In the hint case the quote and
    // "token" take 6 of the 200, leaving 194 emoji; "scope" takes 5, so 195 emoji just fit. The
    // last case shows that the keyword is looked for in the full text before the cut: "auth"
    // stands after 250 emoji and still brings the hint.
    const std::vector<Case> cases = {
        {"generic: 300 of 302", "\"" + wide.repeated(400) + "\"", kGeneric + "\"" + wide.repeated(299)},
        {"generic: exactly 300 stays whole", wide.repeated(300), kGeneric + wide.repeated(300)},
        {"hint: 200", "\"token" + emoji.repeated(300) + "\"", kHint + "\"token" + emoji.repeated(194)},
        {"hint: exactly 200 stays whole", "scope" + emoji.repeated(195), kHint + "scope" + emoji.repeated(195)},
        {"hint: keyword after the cut still counts", emoji.repeated(250) + "auth",
         kHint + emoji.repeated(200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(friendlyLarkError(c.failureText), c.message);
    }

    // The same cut reached through a real run.
    answer("fetch", "{\"ok\":false,\"error\":\"" + wide.repeated(400).toUtf8() + "\"}");
    // The string keeps its JSON quotes, so the opening quote uses one of the 300 places and 299
    // characters follow.
    EXPECT_EQ(larkFetchDoc("doc").text, kGeneric + "\"" + wide.repeated(299));
}

TEST_F(LarkTest, StartFailuresHaveTheirOwnMessages)
{
    // Starts out empty, so a search path made of this folder alone finds no client at all.
    QTemporaryDir bin;
    {
        ScopedEnv onlyEmpty("PATH", QFile::encodeName(bin.path()));
        const Outcome missing = readLarkDoc("https://a.feishu.cn/docx/x");
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.text, u8("未检测到 lark-cli，请先安装并完成 lark-cli auth login"));
    }

    // A lark-cli that is there but may not be run, ahead of the working one.
    quillbox::testing::writeFile(bin.filePath("lark-cli"), "#!/bin/sh\necho '{\"ok\":true}'\n");
    // Without the execute bit the start fails with EACCES, which must be told apart from a client
    // that is not there.
    QFile::setPermissions(bin.filePath("lark-cli"), QFile::ReadOwner | QFile::WriteOwner);
    {
        ScopedEnv notExecutable("PATH", QFile::encodeName(bin.path()));
        const Outcome denied = readLarkDoc("https://a.feishu.cn/docx/x");
        EXPECT_FALSE(denied.ok);
        // The system's own text for the error is asked for rather than written out, since it
        // varies with platform and language.
        EXPECT_EQ(denied.text, u8("执行 lark-cli 失败：") + qt_error_string(EACCES));
    }
    // Neither attempt may have reached the test client in the fixtures folder.
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(LarkTest, AHungClientIsKilledAtTheLimit)
{
    // The fixture has unset the variable, so this is the default.
    EXPECT_EQ(quillbox::commands::larksettings::runLimit(), std::chrono::seconds(60));
    {
        // A value that is not a number leaves the default in force instead of giving a limit of
        // zero.
        ScopedEnv junk("QUILLBOX_LARK_TIMEOUT_MS", QByteArray("soon"));
        EXPECT_EQ(quillbox::commands::larksettings::runLimit(), std::chrono::seconds(60));
    }

    // Long enough for the client to start and write its pid on a busy
    // machine, far short of its 30 s sleep.
    ScopedEnv limit("QUILLBOX_LARK_TIMEOUT_MS", QByteArray("4000"));
    answer("fetch", fetchSuccess("\"late\""));
    // Makes the client sleep 30 seconds before it answers, so the "late" text could arrive only if
    // the limit failed.
    quillbox::testing::writeFile(m_case.filePath("fetch.sleep"), "30");

    // A steady clock is not moved by changes to the system time, which the lower bound below
    // depends on.
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = readLarkDoc("https://a.feishu.cn/docx/slow");
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, u8("lark-cli 超过 4 秒仍未结束，已终止运行"));
    // Never before the limit; that it did not wait for the 30 s sleep shows
    // in the outcome (the late answer never came) and in the ended processes.
    EXPECT_GE(took, std::chrono::milliseconds(4000));

    // The script and the sleep it started are gone: the whole group was killed.
    for (const char *name : {"fetch.pid", "fetch.sleeper"}) {
        SCOPED_TRACE(name);
        const pid_t pid = quillbox::testing::readFile(m_case.filePath(name)).trimmed().toInt();
        // A missing or empty file turns into 0, and kill() takes 0 to mean the caller's own
        // process group. The test must stop here instead of asking about itself.
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(processEnded(pid));
    }
}

TEST_F(LarkTest, TwoFetchesRunAtTheSameTime)
{
    answer("fetch", fetchSuccess("\"same\""));
    // Long enough for the second client to start while the first still sleeps, and well under the
    // default limit of 60 seconds.
    quillbox::testing::writeFile(m_case.filePath("fetch.sleep"), "4");

    Outcome first;
    Outcome second;
    // Each thread writes only its own Outcome, and both are joined before the results are read, so
    // no lock is needed.
    std::thread a([&] { first = readLarkDoc("https://a.feishu.cn/docx/one"); });
    std::thread b([&] { second = readLarkDoc("https://a.feishu.cn/docx/two"); });
    a.join();
    b.join();

    EXPECT_EQ(first.text, "same");
    EXPECT_EQ(second.text, "same");
    // Both runs started before either ended.
    const QList<QByteArray> runs = quillbox::testing::readFile(m_case.filePath("runs")).trimmed().split('\n');
    ASSERT_EQ(runs.size(), 4);
    // Each run logs a line when it starts and another when it ends. One run after the other would
    // give start, end, start, end, so two starts at the top prove that they overlapped.
    EXPECT_TRUE(runs[0].startsWith("start") && runs[1].startsWith("start")) << runs.join(" | ").toStdString();
}

}  // namespace
