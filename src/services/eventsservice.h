#ifndef QUILLBOX_SERVICES_EVENTSSERVICE_H
#define QUILLBOX_SERVICES_EVENTSSERVICE_H

#include "services/service.h"

#include <optional>

namespace quillbox {

class Bridge;

/// Listening to the shell's events, and sending events to the page.
class EventsService : public DeclaredService<EventsService> {
public:
    static constexpr char kName[] = "events";
    static std::span<const Operation> operationTable();

    explicit EventsService(Bridge *bridge) : m_bridge(bridge) {}

private:
    /// The request's event name; none, with the failure answered, when it has none.
    static std::optional<QString> eventName(const QJsonObject &args, const Responder &respond);
    void listen(const QJsonObject &args, const Responder &respond);
    void unlisten(const QJsonObject &args, const Responder &respond);
    /// `emit` and `emitTo` alike: every listener in the one page hears it.
    void send(const QJsonObject &args, const Responder &respond);

    Bridge *m_bridge;
};

}  // namespace quillbox

#endif
