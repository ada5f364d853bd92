// The shell's pure parts: files, open addresses, accelerators, the bridge's
// routing and checks, and the command service.
#include "bridge.h"
#include "config.h"
#include "menu.h"
#include "openaddresses.h"
#include "services/commandservice.h"
#include "services/files.h"
#include "services/service.h"
#include "test_actions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace quillbox;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(Files, CreateOnlyNeverReplacesEvenUnderARace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("draft.md");
    // Many writers race to create the same file: exactly one wins.
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i]() {
            if (!files::writeAtomically(path, QByteArray::number(i), files::WriteMode::CreateOnly))
                ++winners;
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(winners.load(), 1);
    const QByteArray kept = readAll(path);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_TRUE(files::writeAtomically(path, "again", files::WriteMode::CreateOnly).has_value());
    EXPECT_EQ(readAll(path), kept);
    // no temporary files are left behind
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Files, ReplaceKeepsPermissionsAndFollowsSymlinks)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.md");
    const QString link = dir.filePath("link.md");
    ASSERT_FALSE(files::writeAtomically(real, "one", files::WriteMode::CreateOrReplace));
    ::chmod(QFile::encodeName(real).constData(), 0600);
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_FALSE(files::writeAtomically(link, "two", files::WriteMode::CreateOrReplace));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "two");
    struct stat st;
    ::stat(QFile::encodeName(real).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, RenameNeverReplaces)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.md"), b = dir.filePath("b.md"), c = dir.filePath("sub");
    files::writeAtomically(a, "A", files::WriteMode::CreateOnly);
    files::writeAtomically(b, "B", files::WriteMode::CreateOnly);
    QDir().mkpath(c);
    EXPECT_TRUE(files::renameNoReplace(a, b).has_value());
    EXPECT_EQ(readAll(a), "A");
    EXPECT_EQ(readAll(b), "B");
    EXPECT_FALSE(files::renameNoReplace(a, c + "/a.md").has_value());
    EXPECT_EQ(readAll(c + "/a.md"), "A");
    EXPECT_TRUE(files::renameNoReplace(dir.filePath("missing.md"), dir.filePath("x.md")).has_value());
}

TEST(Files, ReadTextRefusesInvalidUtf8)
{
    QTemporaryDir dir;
    const QString ok = dir.filePath("ok.md"), bad = dir.filePath("bad.txt");
    files::writeAtomically(ok, QString("﻿中文 😀\r\n").toUtf8(), files::WriteMode::CreateOnly);
    files::writeAtomically(bad, QByteArray("\xc4\xe3\xba\xc3"), files::WriteMode::CreateOnly);
    QString error;
    EXPECT_EQ(files::readText(ok, &error).value_or("?"), QString("﻿中文 😀\r\n"));
    EXPECT_FALSE(files::readText(bad, &error).has_value());
    EXPECT_TRUE(error.contains("UTF-8"));
}

TEST(Files, ReadDocumentTriesGb18030ThenBig5)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *encoding;  // nullptr: refused
        QString text;
    };
    const Case cases[] = {
        {"UTF-8 with a byte order mark and CRLF", QString("\uFEFF中文 😀\r\n").toUtf8(), "UTF-8", QString("\uFEFF中文 😀\r\n")},
        {"empty", QByteArray(), "UTF-8", QString()},
        // 你好，世界。 and a four-byte GB18030 sequence (€ is 0xA2E3; 😀 is 0x9439FC36).
        {"GB18030", QByteArray("\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\xa1\xa3\x94\x39\xfc\x36\n"), "GB18030", QString("你好，世界。😀\n")},
        // 中文，「引號」: Big5's punctuation lies in GB18030's private use area.
        {"Big5", QByteArray("\xa4\xa4\xa4\xe5\xa1\x41\xa1\x75\xa4\xde\xb8\xb9\xa1\x76\n"), "Big5", QString("中文，「引號」\n")},
        // Latin-1 "café" then a lone 0xFF: none of the three.
        {"undecodable", QByteArray("caf\xe9\n\xff"), nullptr, QString()},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".md");
        files::writeAtomically(path, c.bytes, files::WriteMode::CreateOnly);
        QString error;
        const std::optional<files::Document> document = files::readDocument(path, &error);
        if (!c.encoding) {
            EXPECT_FALSE(document.has_value()) << c.name;
            EXPECT_EQ(error, QStringLiteral("无法读取 %1：文件不是 UTF-8 编码的文本").arg(path)) << c.name;
            continue;
        }
        ASSERT_TRUE(document.has_value()) << c.name << error.toStdString();
        EXPECT_EQ(document->encoding, QString::fromLatin1(c.encoding)) << c.name;
        EXPECT_EQ(document->text, c.text) << c.name;
    }
}

TEST(OpenAddresses, ConvertsFileAddressesInOrder)
{
    struct Case {
        QStringList urls;
        QStringList paths;
    };
    const Case cases[] = {
        {{"file:///Users/a/%E4%B9%A6.md", "https://example.com/x.md", "file://localhost/tmp/b%20c.md"},
         {"/Users/a/书.md", "/tmp/b c.md"}},
        {{"file://server/share/x.md", "mailto:a@b.c", "quillbox://localhost/x"}, {}},
        {{"file:///tmp/%FF%FE.md"}, {"/tmp/\uFFFD\uFFFD.md"}},
        {{"FILE:///tmp/upper.md"}, {"/tmp/upper.md"}},
    };
    for (const Case &c : cases) {
        QList<QUrl> urls;
        for (const QString &u : c.urls)
            urls << QUrl(u);
        EXPECT_EQ(openAddressesToPaths(urls), c.paths) << c.urls.join(' ').toStdString();
    }
}

TEST(OpenAddresses, CommandLineArguments)
{
    const QList<QUrl> urls = argumentsToAddresses({"--flag", "ch1.md", "/abs/两.md", "file:///x/y.md", ""}, "/work");
    QStringList paths = openAddressesToPaths(urls);
    EXPECT_EQ(paths, (QStringList{"/work/ch1.md", "/abs/两.md", "/x/y.md"}));
}

TEST(Menu, Accelerators)
{
    const std::pair<const char *, const char *> cases[] = {
        {"CmdOrCtrl+,", "Ctrl+,"},           {"CmdOrCtrl+=", "Ctrl+="},
        {"CmdOrCtrl+-", "Ctrl+-"},           {"Alt+CmdOrCtrl+-", "Ctrl+Alt+-"},
        {"Alt+CmdOrCtrl+Q", "Ctrl+Alt+Q"},   {"Ctrl+Shift+`", "Ctrl+Shift+`"},
        {"Ctrl+Shift+X", "Ctrl+Shift+X"},    {"CmdOrCtrl+0", "Ctrl+0"},
    };
    for (const auto &[accelerator, expected] : cases)
        EXPECT_EQ(acceleratorToKeySequence(accelerator).toString(QKeySequence::PortableText), QString(expected))
            << accelerator;
}

namespace {

class EchoService : public Service {
public:
    QString name() const override { return "echo"; }
    QStringList operations() const override { return {"say", "shout"}; }
    bool handle(const QString &op, const QJsonObject &args, const Responder &respond) override
    {
        ++calls;
        respond(Result::success(QJsonObject{{"op", op}, {"args", args}}));
        return true;
    }
    int calls = 0;
};

struct BridgeFixture {
    BridgeFixture()
    {
        Capability c;
        c.grant("echo", {"say"});
        c.grant("command", CommandService::declaredOperations());
        bridge = std::make_unique<Bridge>(c);
        auto s = std::make_unique<EchoService>();
        echo = s.get();
        bridge->addService(std::move(s));
        bridge->addService(std::make_unique<CommandService>(idleActions(), &pool));
        QObject::connect(bridge.get(), &Bridge::reply, [this](const QString &m) {
            replies << QJsonDocument::fromJson(m.toUtf8()).object();
        });
    }
    QJsonObject post(const QString &text)
    {
        const qsizetype before = replies.size();
        bridge->post(text);
        return replies.size() > before ? replies.last() : QJsonObject();
    }
    QThreadPool pool;
    std::unique_ptr<Bridge> bridge;
    EchoService *echo;
    QList<QJsonObject> replies;
};

}  // namespace

TEST(Bridge, ChecksEveryRequestBeforeRouting)
{
    BridgeFixture f;
    struct Case {
        const char *request;
        const char *error;  // nullptr: success
    };
    const Case cases[] = {
        {R"({"id":1,"service":"echo","op":"say","args":{"a":1}})", nullptr},
        {R"({"id":2,"service":"echo","op":"shout","args":{}})", "不允许的操作：echo.shout"},
        {R"({"id":3,"service":"nope","op":"say","args":{}})", "未知的服务：nope"},
        {R"({"id":4,"service":"echo","op":7,"args":{}})", "请求格式不对：需要 service、op 两个字符串和一个 args 对象"},
        {R"({"id":5,"service":"echo","op":"say","args":[1]})", "请求格式不对：需要 service、op 两个字符串和一个 args 对象"},
        {R"({"id":6,"service":"command","op":"teleport","args":{}})", "未知的命令：teleport"},
    };
    for (const Case &c : cases) {
        const QJsonObject r = f.post(c.request);
        EXPECT_EQ(r.value("ok").toBool(), c.error == nullptr) << c.request;
        if (c.error)
            EXPECT_EQ(r.value("error").toString(), QString::fromUtf8(c.error)) << c.request;
    }
    EXPECT_EQ(f.echo->calls, 1);
    // Without an id there is nobody to answer.
    EXPECT_TRUE(f.post("garbage").isEmpty());
    EXPECT_TRUE(f.post(R"({"service":"echo","op":"say"})").isEmpty());
    EXPECT_EQ(f.echo->calls, 1);
}

TEST(Bridge, RefusesOversizedRequestsUnread)
{
    // The limit counts UTF-8 bytes: a Chinese text under the limit in UTF-16
    // units is still three times over it in bytes.
    struct Case {
        const char *name;
        QString filler;
    };
    const Case cases[] = {
        {"ASCII past the limit", QString(Bridge::kMaxRequestBytes, 'x')},
        {"Chinese within the units, past the bytes", QString(Bridge::kMaxRequestBytes / 3 + 1, QChar(0x58A8))},
    };
    for (const Case &c : cases) {
        BridgeFixture f;
        const QString big = QStringLiteral(R"({"id":77,"service":"echo","op":"say","args":{"x":")") + c.filler +
                            QStringLiteral("\"}}");
        ASSERT_LT(big.size() - c.filler.size(), 64);
        const QJsonObject r = f.post(big);
        EXPECT_EQ(r.value("id").toInt(), 77) << c.name;
        EXPECT_TRUE(r.value("error").toString().startsWith("请求过大")) << c.name;
        EXPECT_EQ(f.echo->calls, 0) << c.name;
    }
}

TEST(CommandService, ChecksArgumentsBeforeRunning)
{
    int badgeCalls = 0;
    bool lastBadge = false;
    ShellActions actions;
    actions.setUpdateBadge = [&](bool a) { ++badgeCalls; lastBadge = a; return std::optional<QString>(); };
    actions.closeMainWindow = []() { return std::optional<QString>(); };
    actions.forceQuit = []() {};
    QThreadPool pool;
    CommandService d(actions, &pool);
    struct Case {
        const char *name;
        const char *args;
        bool handled;
        const char *error;
    };
    const Case cases[] = {
        {"set_update_badge", "{}", true, "缺少参数 available（boolean）"},
        {"set_update_badge", R"({"available":"yes"})", true, "参数 available 的类型不对：应为 boolean"},
        {"set_update_badge", R"({"available":null})", true, "参数 available 的类型不对：应为 boolean"},
        {"read_lark_doc", R"({"url":["x"]})", true, "参数 url 的类型不对：应为 string"},
        {"read_lark_folder", "{}", true, "缺少参数 url（string）"},
        {"unknown", "{}", false, nullptr},
    };
    for (const Case &c : cases) {
        QString error;
        const bool handled = d.handle(c.name, QJsonDocument::fromJson(c.args).object(),
                                        [&](const Result &r) { error = r.error; });
        EXPECT_EQ(handled, c.handled) << c.name;
        if (c.error)
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.name << c.args;
    }
    EXPECT_EQ(badgeCalls, 0);
    d.handle("set_update_badge", QJsonObject{{"available", true}}, [](const Result &) {});
    EXPECT_EQ(badgeCalls, 1);
    EXPECT_TRUE(lastBadge);
}

TEST(Config, BuildsWithTheFixedValues)
{
    QString error;
    const std::optional<AppConfig> config = buildConfig(&error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->identity.productName, QString("墨笺Quillbox"));
    EXPECT_EQ(config->identity.version, QString("0.20.0"));
    EXPECT_EQ(config->window.label, QString("main"));
    EXPECT_EQ(config->window.innerSize, QSize(1280, 840));
    EXPECT_EQ(config->window.minimumInnerSize, QSize(900, 600));
    EXPECT_TRUE(config->updater.endpoints.first().startsWith("https://"));
    EXPECT_TRUE(config->updater.endpoints.first().endsWith("/updates/latest.json"));
    EXPECT_EQ(config->updater.publicKey.size(), 152);
    for (const char *op : {"exists", "stat", "copyFile", "truncate", "readFile", "watch"})
        EXPECT_FALSE(config->capability.allows("fs", op)) << op;
    for (const char *op : {"message", "ask", "confirm"})
        EXPECT_FALSE(config->capability.allows("dialog", op)) << op;
    for (const QString &name : CommandService::declaredOperations())
        EXPECT_TRUE(config->capability.allows("command", name));
}
