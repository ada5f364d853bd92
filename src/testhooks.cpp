// The test variant's hooks: scripted dialog answers, a record of the page's
// alerts and confirmations, menu choices by id and simulated open requests.
// Linked only into quillbox-test.
#include "testhooks.h"

#include "application.h"
#include "config.h"
#include "args.h"
#include "mainwindow.h"
#include "menu.h"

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

namespace quillbox {

namespace {

class ScriptedHooks : public TestHooks {
public:
    bool failConfiguration() override { return qEnvironmentVariable("QUILLBOX_TEST_FAIL") == QLatin1String("config"); }

    void adjustConfig(AppConfig *config) override
    {
        const QString endpoint = qEnvironmentVariable("QUILLBOX_TEST_UPDATE_ENDPOINT");
        if (!endpoint.isEmpty())
            config->updater.endpoints = {endpoint};
        const QString key = qEnvironmentVariable("QUILLBOX_TEST_UPDATE_PUBKEY");
        if (!key.isEmpty())
            config->updater.publicKey = key;
        config->updater.packageDatabase = qEnvironmentVariable("QUILLBOX_TEST_DPKG_ADMINDIR");
        QFile version(QCoreApplication::applicationFilePath() + QStringLiteral(".version"));
        if (version.open(QIODevice::ReadOnly))
            config->identity.version = QString::fromUtf8(version.readAll()).trimmed();
    }

    QList<QSslCertificate> trustedAuthorities() override
    {
        const QString file = qEnvironmentVariable("QUILLBOX_TEST_CA");
        return file.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(file);
    }

    bool answerFileDialog(const QString &kind, const QJsonObject &request, QJsonValue *answer) override
    {
        QJsonObject logged = request;
        logged.insert("kind", kind);
        m_dialogLog.append(logged);
        if (m_dialogAnswers.empty())
            return false;
        *answer = m_dialogAnswers.front();
        m_dialogAnswers.pop_front();
        return true;
    }

    bool answerAlert(const QString &text) override
    {
        m_jsDialogs.append(QJsonObject{{"type", "alert"}, {"message", text}});
        return true;
    }

    bool answerConfirm(const QString &text, bool *accepted) override
    {
        *accepted = true;
        if (!m_confirmAnswers.empty()) {
            *accepted = m_confirmAnswers.front();
            m_confirmAnswers.pop_front();
        }
        m_jsDialogs.append(QJsonObject{{"type", "confirm"}, {"message", text}, {"accepted", *accepted}});
        return true;
    }

    void handle(const QString &op, const QJsonObject &object, const Responder &respond) override
    {
        Args args(object);
        Application *app = Application::instance();
        if (op == QLatin1String("queueDialog")) {
            m_dialogAnswers.push_back(object.value("answer"));
            respond(Result::success());
        } else if (op == QLatin1String("dialogLog")) {
            respond(Result::success(m_dialogLog));
        } else if (op == QLatin1String("queueConfirm")) {
            const std::optional<bool> accept = args.boolean("accept");
            if (args.failed())
                return respond(Result::failure(args.error()));
            m_confirmAnswers.push_back(*accept);
            respond(Result::success());
        } else if (op == QLatin1String("jsDialogs")) {
            respond(Result::success(m_jsDialogs));
        } else if (op == QLatin1String("chooseMenuItem") || op == QLatin1String("menuItem")) {
            const std::optional<QString> id = args.string("id");
            if (args.failed())
                return respond(Result::failure(args.error()));
            QAction *item = findMenuItem(app->mainWindow(), *id);
            if (!item)
                return respond(Result::failure(QStringLiteral("no menu item %1").arg(*id)));
            if (op == QLatin1String("chooseMenuItem"))
                item->trigger();
            respond(Result::success(QJsonObject{{"id", *id}, {"label", item->text()},
                                                {"shortcut", item->shortcut().toString(QKeySequence::PortableText)},
                                                {"enabled", item->isEnabled()}}));
        } else if (op == QLatin1String("menuBar")) {
            respond(Result::success(menuBarJson(app)));
        } else if (op == QLatin1String("openAddresses")) {
            const std::optional<QJsonArray> urls = args.optionalArray("urls");
            if (args.failed())
                return respond(Result::failure(args.error()));
            QList<QUrl> addresses;
            for (const QJsonValue &v : *urls)
                addresses << QUrl(v.toString(), QUrl::StrictMode);
            app->openAddresses(addresses);
            respond(Result::success());
        } else {
            respond(Result::failure(QStringLiteral("unknown test operation %1").arg(op)));
        }
    }

private:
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
            menus.append(QJsonObject{{"title", top->text()}, {"items", items}});
        }
        return menus;
    }

    std::deque<QJsonValue> m_dialogAnswers;
    std::deque<bool> m_confirmAnswers;
    QJsonArray m_dialogLog;
    QJsonArray m_jsDialogs;
};

}  // namespace

TestHooks *testHooks()
{
    static ScriptedHooks hooks;
    return &hooks;
}

}  // namespace quillbox
