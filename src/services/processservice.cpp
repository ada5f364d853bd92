#include "services/processservice.h"

#include "args.h"

#include <QCoreApplication>
#include <QProcess>

namespace quillbox {

void ProcessService::handle(const QString &op, const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    if (op == QLatin1String("exit")) {
        const QJsonValue code = object.value("code");
        const int exitCode = code.isUndefined() || code.isNull() ? 0 : static_cast<int>(args.integer("code").value_or(0));
        if (args.failed())
            return respond(Result::failure(args.error()));
        respond(Result::success());
        QCoreApplication::exit(exitCode);
    } else if (op == QLatin1String("restart")) {
        if (beforeRestart)
            beforeRestart();
        const QStringList arguments = QCoreApplication::arguments().mid(1);
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
            return respond(Result::failure(QStringLiteral("无法重新启动程序")));
        respond(Result::success());
        QCoreApplication::exit(0);
    } else {
        respond(Result::failure(QStringLiteral("此程序不提供该操作：process.%1").arg(op)));
    }
}

}  // namespace quillbox
