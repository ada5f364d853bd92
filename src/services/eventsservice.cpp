/*
 * Connects the page's event requests to the bridge, which does the actual listening and
 * broadcasting. Every operation first passes through eventName(), which accepts a non-empty name
 * or answers the failure itself. A caller that gets no name must therefore return without
 * responding, or the request would be answered twice.
 */
#include "services/eventsservice.h"

#include "args.h"
#include "bridge.h"

namespace quillbox {

std::span<const EventsService::Operation> EventsService::operationTable()
{
    // "emitTo" shares its method with "emit": send() looks at just the event and the payload, so
    // both broadcast.
    static const Operation table[] = {
        {"listen", &EventsService::listen},
        {"unlisten", &EventsService::unlisten},
        {"emit", &EventsService::send},
        {"emitTo", &EventsService::send},
    };
    return table;
}

std::optional<QString> EventsService::eventName(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> event = args.string("event");
    if (args.failed()) {
        respond(Result::failure(args.error()));
        return std::nullopt;
    }
    if (event->isEmpty()) {
        respond(Result::failure(QStringLiteral("事件名不能为空")));
        return std::nullopt;
    }
    return event;
}

void EventsService::listen(const QJsonObject &object, const Responder &respond)
{
    if (const std::optional<QString> event = eventName(object, respond)) {
        // Answered before the listener is added, so anything the bridge sends while adding it
        // follows the answer.
        respond(Result::success());
        m_bridge->addListener(*event);
    }
}

void EventsService::unlisten(const QJsonObject &object, const Responder &respond)
{
    if (const std::optional<QString> event = eventName(object, respond)) {
        m_bridge->removeListener(*event);
        respond(Result::success());
    }
}

void EventsService::send(const QJsonObject &object, const Responder &respond)
{
    if (const std::optional<QString> event = eventName(object, respond)) {
        // A request without a payload passes on an undefined QJsonValue and is not treated as an
        // error.
        m_bridge->broadcast(*event, object.value("payload"));
        respond(Result::success());
    }
}

}  // namespace quillbox
