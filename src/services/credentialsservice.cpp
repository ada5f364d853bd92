/*
 * Reads, writes and deletes secrets in the system keychain on behalf of the page. A request is
 * first turned into an entry, whose service name is prefixed with the application's identifier,
 * and then handed to the Keychain interface. The callback given to the keychain is wrapped by
 * bounded(), which races it against a timer and lets only the first answer through. The
 * QtKeychain-backed implementation starts asynchronous jobs, so the calls return before the
 * keychain has answered.
 */
#include "services/credentialsservice.h"

#include "args.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

namespace quillbox {

namespace {

// Each call creates one job that deletes itself after finishing. The callback is captured by
// value, because the job reports after the call has returned.
class QtKeychain : public Keychain {
public:
    void read(const QString &service, const QString &account, Done done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(account);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *j) {
            auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
            // A missing entry is a normal answer, a success holding null, so it has to be picked
            // out before the general error test.
            if (read->error() == QKeychain::EntryNotFound)
                return done(Result::success());
            if (read->error() != QKeychain::NoError)
                return done(Result::failure(QStringLiteral("读取凭据失败：%1").arg(read->errorString())));
            done(Result::success(read->textData()));
        });
        job->start();
    }

    void write(const QString &service, const QString &account, const QString &secret, Done done) override
    {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(account);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *j) {
            if (j->error() != QKeychain::NoError)
                return done(Result::failure(QStringLiteral("保存凭据失败：%1").arg(j->errorString())));
            done(Result::success());
        });
        job->start();
    }

    void remove(const QString &service, const QString &account, Done done) override
    {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(account);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *j) {
            // Deleting an entry that does not exist counts as success, so repeating a delete does
            // no harm.
            if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
                return done(Result::failure(QStringLiteral("删除凭据失败：%1").arg(j->errorString())));
            done(Result::success());
        });
        job->start();
    }
};

QString timeoutMessage(const QString &what, std::chrono::milliseconds limit)
{
    // Rounds up to whole seconds with a floor of one: 10000 ms gives 10, 1500 ms gives (1500 +
    // 999) / 1000 = 2, and 0 ms gives 1 instead of 0.
    const qint64 seconds = std::max<qint64>(1, (limit.count() + 999) / 1000);
    return QStringLiteral("系统钥匙串没有应答：%1凭据的请求 %2 秒内没有回应。请检查系统钥匙串是否已解锁、能否弹出授权提示。")
        .arg(what)
        .arg(seconds);
}

/// Answers `respond` once: with the keychain's answer when it comes within
/// `limit`, else with the time-out message. Whatever comes second is dropped.
Keychain::Done bounded(const Responder &respond, std::chrono::milliseconds limit, const QString &what)
{
    // The flag is on the heap because the callback is copied, once into the timer and once into
    // the returned function, and both copies must see the same state.
    auto answered = std::make_shared<bool>(false);
    auto once = [respond, answered](const Result &result) {
        if (*answered)
            return;
        *answered = true;
        respond(result);
    };
    // The timer is not stopped when the keychain answers in time. It still fires, finds the flag
    // set and does nothing.
    QTimer::singleShot(limit, [once, limit, what]() { once(Result::failure(timeoutMessage(what, limit))); });
    return once;
}

}  // namespace

std::unique_ptr<Keychain> systemKeychain() { return std::make_unique<QtKeychain>(); }

std::chrono::milliseconds credentialTimeout()
{
    bool ok = false;
    // An unset variable or text such as "abc" fails to parse, and "0" or "-5" parses but is not
    // positive; these all give the default. "250" gives 250 ms.
    const qint64 value = qEnvironmentVariable(kCredentialTimeoutVariable).toLongLong(&ok);
    return ok && value > 0 ? std::chrono::milliseconds(value) : kDefaultCredentialTimeout;
}

CredentialsService::CredentialsService(const QString &identifier, std::unique_ptr<Keychain> keychain,
                                       std::chrono::milliseconds limit)
    : m_identifier(identifier), m_keychain(std::move(keychain)), m_limit(limit)
{
}

std::span<const CredentialsService::Operation> CredentialsService::operationTable()
{
    static const Operation table[] = {
        {"get", &CredentialsService::get},
        {"set", &CredentialsService::set},
        {"delete", &CredentialsService::remove},
    };
    return table;
}

std::optional<CredentialsService::Entry> CredentialsService::entry(Args &args, const Responder &respond) const
{
    // Both names are read before the single check. When it fails, the request has already been
    // answered here, so callers must just return on an empty result.
    const std::optional<QString> service = args.string("service");
    const std::optional<QString> account = args.string("account");
    if (args.failed()) {
        respond(Result::failure(args.error()));
        return std::nullopt;
    }
    // With identifier "id", a request for service "sync" is stored under "id/sync". Changing this
    // format would leave existing entries out of reach.
    return Entry{m_identifier + QLatin1Char('/') + *service, *account};
}

void CredentialsService::get(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    if (const std::optional<Entry> e = entry(args, respond))
        m_keychain->read(e->service, e->account, bounded(respond, m_limit, QStringLiteral("读取")));
}

void CredentialsService::set(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<Entry> e = entry(args, respond);
    if (!e)
        return;
    // Read after the entry, so a request with bad names is answered once, by entry(), and does not
    // reach this second check.
    const std::optional<QString> secret = args.string("secret");
    if (args.failed())
        return respond(Result::failure(args.error()));
    m_keychain->write(e->service, e->account, *secret, bounded(respond, m_limit, QStringLiteral("保存")));
}

void CredentialsService::remove(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    if (const std::optional<Entry> e = entry(args, respond))
        m_keychain->remove(e->service, e->account, bounded(respond, m_limit, QStringLiteral("删除")));
}

}  // namespace quillbox
