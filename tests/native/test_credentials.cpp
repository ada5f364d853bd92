// The credential service: every keychain call answers the page exactly once,
// within the time limit, and a keychain that never answers (or answers late)
// turns into a failure that says the system keychain did not answer.
#include "services/credentialsservice.h"

#include "test_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quillbox;

namespace {

/// A keychain the test answers by hand; it remembers the pending answer.
struct HeldKeychain : Keychain {
    Done pending;
    QString lastService;
    void read(const QString &service, const QString &, Done done) override { hold(service, std::move(done)); }
    void write(const QString &service, const QString &, const QString &, Done done) override { hold(service, std::move(done)); }
    void remove(const QString &service, const QString &, Done done) override { hold(service, std::move(done)); }
    void hold(const QString &service, Done done)
    {
        lastService = service;
        pending = std::move(done);
    }
};

/// Runs the event loop until `answers` holds `count` answers or `bound` passes.
void runUntil(const std::vector<Result> &answers, size_t count, std::chrono::milliseconds bound)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(bound);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        if (answers.size() >= count)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

}  // namespace

TEST(Credentials, EveryCallAnswersOnceWithinTheLimit)
{
    ensureApp();
    enum class When { AtOnce, Never, AfterTheLimit };
    struct Case {
        const char *op;
        When when;
        Result keychainAnswer;
        bool wantOk;
        const char *wantText;  // the value on success, a part of the message on failure
    };
    const Case cases[] = {
        {"get", When::AtOnce, Result::success(QStringLiteral("sk-秘密")), true, "sk-秘密"},
        {"get", When::AtOnce, Result::failure(QStringLiteral("读取凭据失败：No keychain service available")), false, "No keychain service"},
        {"get", When::Never, {}, false, "系统钥匙串没有应答：读取凭据"},
        {"set", When::Never, {}, false, "系统钥匙串没有应答：保存凭据"},
        {"delete", When::Never, {}, false, "系统钥匙串没有应答：删除凭据"},
        // should fail: the answer arrives after the page was told the keychain did not answer
        {"get", When::AfterTheLimit, Result::success(QStringLiteral("sk-late")), false, "系统钥匙串没有应答"},
    };
    const auto limit = std::chrono::milliseconds(30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        auto keychain = std::make_unique<HeldKeychain>();
        HeldKeychain *held = keychain.get();
        CredentialsService service(QStringLiteral("app.id"), std::move(keychain), limit);
        std::vector<Result> answers;
        QJsonObject args{{"service", "Quillbox"}, {"account", "model-api-key"}, {"secret", "sk"}};
        service.handle(QString::fromLatin1(c.op), args, [&](const Result &r) { answers.push_back(r); });
        EXPECT_EQ(held->lastService, QStringLiteral("app.id/Quillbox"));
        ASSERT_TRUE(held->pending);
        if (c.when == When::AtOnce)
            held->pending(c.keychainAnswer);
        runUntil(answers, 1, std::chrono::seconds(10));
        ASSERT_EQ(answers.size(), 1u);
        if (c.when == When::AfterTheLimit)
            held->pending(c.keychainAnswer);
        // the other side (the time limit, or the keychain) comes later and is dropped
        runUntil(answers, 2, limit * 4);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ok, c.wantOk);
        const QString text = c.wantOk ? answers[0].value.toString() : answers[0].error;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.wantText))) << text.toStdString();
    }
}

TEST(Credentials, TheLimitIsTenSecondsUnlessTheVariableSetsAnother)
{
    struct Case {
        const char *value;
        long long wantMs;
    };
    const Case cases[] = {{nullptr, 10'000}, {"2500", 2'500}, {"0", 10'000}, {"-5", 10'000}, {"soon", 10'000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            qputenv(kCredentialTimeoutVariable, c.value);
        else
            qunsetenv(kCredentialTimeoutVariable);
        EXPECT_EQ(credentialTimeout().count(), c.wantMs);
    }
    qunsetenv(kCredentialTimeoutVariable);
}
