#include "services/eventsservice.h"

#include "args.h"
#include "bridge.h"

namespace quillbox {

void EventsService::handle(const QString &op, const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> event = args.string("event");
    if (args.failed())
        return respond(Result::failure(args.error()));
    if (event->isEmpty())
        return respond(Result::failure(QStringLiteral("事件名不能为空")));
    if (op == QLatin1String("listen")) {
        respond(Result::success());
        m_bridge->addListener(*event);
    } else if (op == QLatin1String("unlisten")) {
        m_bridge->removeListener(*event);
        respond(Result::success());
    } else if (op == QLatin1String("emit") || op == QLatin1String("emitTo")) {
        m_bridge->broadcast(*event, object.value("payload"));
        respond(Result::success());
    } else {
        respond(Result::failure(QStringLiteral("此程序不提供该操作：events.%1").arg(op)));
    }
}

}  // namespace quillbox
