#ifndef QUILLBOX_SERVICES_CREDENTIALSSERVICE_H
#define QUILLBOX_SERVICES_CREDENTIALSSERVICE_H

#include "args.h"
#include "services/service.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quillbox {

/// The platform's credential storage as the service uses it. Each call
/// answers through `done` at most once, now or later, or, when the system
/// keychain hangs (a prompt that cannot show), never.
class Keychain {
public:
    using Done = std::function<void(const Result &)>;
    virtual ~Keychain() = default;
    /// Answers with the secret, or null when there is none.
    virtual void read(const QString &service, const QString &account, Done done) = 0;
    virtual void write(const QString &service, const QString &account, const QString &secret, Done done) = 0;
    /// Answers with success also when there was nothing to remove.
    virtual void remove(const QString &service, const QString &account, Done done) = 0;
};

/// The keychain of the platform (macOS Keychain, the Secret Service on
/// Linux, Windows Credential Manager), through QtKeychain.
std::unique_ptr<Keychain> systemKeychain();

/// How long a keychain call may take before it fails.
inline constexpr std::chrono::milliseconds kDefaultCredentialTimeout{10'000};
/// Overrides that limit, in milliseconds (the tests shorten it).
inline constexpr char kCredentialTimeoutVariable[] = "QUILLBOX_CREDENTIAL_TIMEOUT_MS";
/// The limit in force: the variable when it holds a positive whole number, else the default.
std::chrono::milliseconds credentialTimeout();

/// Secrets in the platform's credential storage. Entries live under the
/// app's identifier, so the page can reach only its own. Every call is
/// bounded: when the keychain does not answer in time the request fails with
/// a message saying so, and its late answer is dropped.
class CredentialsService : public DeclaredService<CredentialsService> {
public:
    static constexpr char kName[] = "credentials";
    static std::span<const Operation> operationTable();

    explicit CredentialsService(const QString &identifier, std::unique_ptr<Keychain> keychain = systemKeychain(),
                                std::chrono::milliseconds limit = credentialTimeout());

private:
    /// Where a secret lives: the keychain's service (under the app's
    /// identifier) and account.
    struct Entry {
        QString service;
        QString account;
    };
    /// The request's entry; none, with the failure answered, when it names none.
    std::optional<Entry> entry(Args &args, const Responder &respond) const;
    void get(const QJsonObject &args, const Responder &respond);
    void set(const QJsonObject &args, const Responder &respond);
    void remove(const QJsonObject &args, const Responder &respond);

    QString m_identifier;
    std::unique_ptr<Keychain> m_keychain;
    std::chrono::milliseconds m_limit;
};

}  // namespace quillbox

#endif
