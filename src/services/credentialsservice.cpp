#include "services/credentialsservice.h"

#include "args.h"

#include <qt6keychain/keychain.h>

namespace quillbox {

void CredentialsService::handle(const QString &op, const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> service = args.string("service");
    const std::optional<QString> account = args.string("account");
    if (args.failed())
        return respond(Result::failure(args.error()));
    const QString keychainService = m_identifier + QLatin1Char('/') + *service;

    if (op == QLatin1String("get")) {
        auto *job = new QKeychain::ReadPasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setKey(*account);
        QObject::connect(job, &QKeychain::Job::finished, [respond](QKeychain::Job *j) {
            auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
            if (read->error() == QKeychain::EntryNotFound)
                return respond(Result::success());
            if (read->error() != QKeychain::NoError)
                return respond(Result::failure(QStringLiteral("读取凭据失败：%1").arg(read->errorString())));
            respond(Result::success(read->textData()));
        });
        job->start();
    } else if (op == QLatin1String("set")) {
        const std::optional<QString> secret = args.string("secret");
        if (args.failed())
            return respond(Result::failure(args.error()));
        auto *job = new QKeychain::WritePasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setKey(*account);
        job->setTextData(*secret);
        QObject::connect(job, &QKeychain::Job::finished, [respond](QKeychain::Job *j) {
            if (j->error() != QKeychain::NoError)
                return respond(Result::failure(QStringLiteral("保存凭据失败：%1").arg(j->errorString())));
            respond(Result::success());
        });
        job->start();
    } else if (op == QLatin1String("delete")) {
        auto *job = new QKeychain::DeletePasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setKey(*account);
        QObject::connect(job, &QKeychain::Job::finished, [respond](QKeychain::Job *j) {
            if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
                return respond(Result::failure(QStringLiteral("删除凭据失败：%1").arg(j->errorString())));
            respond(Result::success());
        });
        job->start();
    } else {
        respond(Result::failure(QStringLiteral("此程序不提供该操作：credentials.%1").arg(op)));
    }
}

}  // namespace quillbox
