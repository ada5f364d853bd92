// The test variant's hooks: scripted dialog answers, a record of the page's
// alerts and confirmations, menu choices by id and simulated open requests.
// Linked only into quillbox-test.
#include "testhooks.h"

#include "application.h"
#include "config.h"
#include "args.h"
#include "mainwindow.h"
#include "menu.h"
#include "services/service.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSslCertificate>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <deque>
#include <memory>

namespace quillbox {

namespace {

// Declared early because TestService keeps a pointer to it; the bodies that look inside come after
// the full class.
class ScriptedHooks;

/// The bridge's "test" service: queues answers for dialogs and
/// confirmations, reads back what was asked, and plays menu choices and
/// open requests.
class TestService : public DeclaredService<TestService> {
public:
    static constexpr char kName[] = "test";
    static std::span<const Operation> operationTable();

    explicit TestService(ScriptedHooks *hooks) : m_hooks(hooks) {}

private:
    void queueDialog(const QJsonObject &args, const Responder &respond);
    void dialogLog(const QJsonObject &args, const Responder &respond);
    void queueConfirm(const QJsonObject &args, const Responder &respond);
    void jsDialogs(const QJsonObject &args, const Responder &respond);
    void chooseMenuItem(const QJsonObject &args, const Responder &respond);
    void menuItem(const QJsonObject &args, const Responder &respond);
    // Shared body of the two operations above. The table needs the two-argument form, and the
    // table's element type selects that overload.
    void menuItem(const QJsonObject &args, bool choose, const Responder &respond);
    void menuBar(const QJsonObject &args, const Responder &respond);
    void openAddresses(const QJsonObject &args, const Responder &respond);

    // Not owned. The queues and logs live there, so the service itself holds no state.
    ScriptedHooks *m_hooks;
};

// Holds the scripted answers and the records in one place: TestService fills the queues and reads
// the logs as a friend, while the program's own code consumes the answers through the TestHooks
// interface.
class ScriptedHooks : public TestHooks {
    friend class TestService;

public:
    bool failConfiguration() override { return qEnvironmentVariable("QUILLBOX_TEST_FAIL") == QLatin1String("config"); }

    void adjustConfig(AppConfig *config) override
    {
        // An unset or empty variable leaves the configured endpoint as it is; a set one replaces
        // the whole list, not just its first entry. The key below follows the same rule.
        const QString endpoint = qEnvironmentVariable("QUILLBOX_TEST_UPDATE_ENDPOINT");
        if (!endpoint.isEmpty())
            config->updater.endpoints = {endpoint};
        const QString key = qEnvironmentVariable("QUILLBOX_TEST_UPDATE_PUBKEY");
        if (!key.isEmpty())
            config->updater.publicKey = key;
        // Assigned without an emptiness check, so an unset variable clears the configured value.
        config->updater.packageDatabase = qEnvironmentVariable("QUILLBOX_TEST_DPKG_ADMINDIR");
        // The suffix is added to the full executable name: /opt/quillbox-test reads
        // /opt/quillbox-test.version. Trimming keeps a final newline out of the version, and a
        // file that can't be opened leaves the version unchanged.
        QFile version(QCoreApplication::applicationFilePath() + QStringLiteral(".version"));
        if (version.open(QIODevice::ReadOnly))
            config->identity.version = QString::fromUtf8(version.readAll()).trimmed();
        // Without this grant the capability would not list the test service's operations. It uses
        // the service's own name constant, so the two can't drift apart.
        config->capability.grant(QString::fromLatin1(TestService::kName), TestService::declaredOperations());
    }

    QList<QSslCertificate> trustedAuthorities() override
    {
        const QString file = qEnvironmentVariable("QUILLBOX_TEST_CA");
        return file.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(file);
    }

    bool answerFileDialog(const QString &kind, const QJsonObject &request, QJsonValue *answer) override
    {
        // Logged before the queue is looked at, so a dialog without a scripted answer is recorded
        // too. In that case the function returns false and leaves `answer` untouched.
        QJsonObject logged = request;
        logged.insert("kind", kind);
        m_dialogLog.append(logged);
        if (m_dialogAnswers.empty())
            return false;
        *answer = m_dialogAnswers.front();
        // Each answer serves one dialog, in the order queued: after queueing A and B, the first
        // dialog gets A, the second B and a third none.
        m_dialogAnswers.pop_front();
        return true;
    }

    bool answerAlert(const QString &text) override
    {
        // Alerts and confirmations share one array, which keeps their order relative to each
        // other.
        m_jsDialogs.append(QJsonObject{{"type", "alert"}, {"message", text}});
        return true;
    }

    bool answerConfirm(const QString &text, bool *accepted) override
    {
        *accepted = true;
        if (!m_confirmAnswers.empty()) {
            *accepted = m_confirmAnswers.front();
            // With a single false queued, the first confirmation is refused and the second falls
            // back to accepted.
            m_confirmAnswers.pop_front();
        }
        // Appended after the queue is read, because the entry carries the answer given. Returning
        // true even for an empty queue keeps WebPage from opening a real box.
        m_jsDialogs.append(QJsonObject{{"type", "confirm"}, {"message", text}, {"accepted", *accepted}});
        return true;
    }

    std::unique_ptr<Service> service() override;

private:
    // Describes the menus one level deep: an entry that opens a submenu is listed as an ordinary
    // item and its children are left out. Without a main window or menu bar the result is an empty
    // array.
    static QJsonArray menuBarJson(Application *app)
    {
        QJsonArray menus;
        MainWindow *w = app->mainWindow();
        if (!w || !w->menuBar())
            return menus;
        for (QAction *top : w->menuBar()->actions()) {
            QJsonArray items;
            if (QMenu *menu = top->menu()) {
                for (QAction *a : menu->actions()) {
                    items.append(a->isSeparator()
                        ? QJsonObject{{"separator", true}}
                        : QJsonObject{{"id", a->objectName()}, {"label", a->text()},
                                      {"shortcut", a->shortcut().toString(QKeySequence::PortableText)}});
                }
            }
            // A top-level action without a menu still gets an entry, with an empty item list.
            menus.append(QJsonObject{{"title", top->text()}, {"items", items}});
        }
        return menus;
    }

    std::deque<QJsonValue> m_dialogAnswers;
    std::deque<bool> m_confirmAnswers;
    // Both logs only grow; reading them through the service does not empty them, so a test sees
    // everything since start-up.
    QJsonArray m_dialogLog;
    QJsonArray m_jsDialogs;
};

std::unique_ptr<Service> ScriptedHooks::service()
{
    return std::make_unique<TestService>(this);
}

std::span<const TestService::Operation> TestService::operationTable()
{
    static const Operation table[] = {
        {"queueDialog", &TestService::queueDialog},
        {"dialogLog", &TestService::dialogLog},
        {"queueConfirm", &TestService::queueConfirm},
        {"jsDialogs", &TestService::jsDialogs},
        {"chooseMenuItem", &TestService::chooseMenuItem},
        {"menuItem", &TestService::menuItem},
        {"menuBar", &TestService::menuBar},
        {"openAddresses", &TestService::openAddresses},
    };
    return table;
}

void TestService::queueDialog(const QJsonObject &object, const Responder &respond)
{
    // A request without "answer" still queues an undefined value, which takes up one dialog's
    // turn.
    m_hooks->m_dialogAnswers.push_back(object.value("answer"));
    respond(Result::success());
}

void TestService::dialogLog(const QJsonObject &, const Responder &respond)
{
    respond(Result::success(m_hooks->m_dialogLog));
}

void TestService::queueConfirm(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<bool> accept = args.boolean("accept");
    if (args.failed())
        return respond(Result::failure(args.error()));
    // The optional may be read only after the failed() check above.
    m_hooks->m_confirmAnswers.push_back(*accept);
    respond(Result::success());
}

void TestService::jsDialogs(const QJsonObject &, const Responder &respond)
{
    respond(Result::success(m_hooks->m_jsDialogs));
}

void TestService::chooseMenuItem(const QJsonObject &object, const Responder &respond)
{
    menuItem(object, true, respond);
}

void TestService::menuItem(const QJsonObject &object, const Responder &respond)
{
    menuItem(object, false, respond);
}

void TestService::menuItem(const QJsonObject &object, bool choose, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> id = args.string("id");
    if (args.failed())
        return respond(Result::failure(args.error()));
    QAction *item = findMenuItem(Application::instance()->mainWindow(), *id);
    if (!item)
        return respond(Result::failure(QStringLiteral("no menu item %1").arg(*id)));
    // Handlers connected directly run before trigger() returns, so the label and enabled state in
    // the reply are those after the choice. A disabled action ignores trigger() yet the reply is
    // still a success; "enabled" tells the caller.
    if (choose)
        item->trigger();
    respond(Result::success(QJsonObject{{"id", *id}, {"label", item->text()},
                                        {"shortcut", item->shortcut().toString(QKeySequence::PortableText)},
                                        {"enabled", item->isEnabled()}}));
}

void TestService::menuBar(const QJsonObject &, const Responder &respond)
{
    respond(Result::success(ScriptedHooks::menuBarJson(Application::instance())));
}

void TestService::openAddresses(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QJsonArray> urls = args.optionalArray("urls");
    if (args.failed())
        return respond(Result::failure(args.error()));
    QList<QUrl> addresses;
    // Nothing is filtered: a value that isn't a string, or an address strict parsing rejects, goes
    // on as an empty or invalid QUrl, so three entries in give three out, in order.
    for (const QJsonValue &v : *urls)
        addresses << QUrl(v.toString(), QUrl::StrictMode);
    Application::instance()->openAddresses(addresses);
    respond(Result::success());
}

}  // namespace

TestHooks *testHooks()
{
    // One instance, built on the first call, so the page's dialogs and the test service meet at
    // the same queues. Callers must not delete it.
    static ScriptedHooks hooks;
    return &hooks;
}

}  // namespace quillbox
