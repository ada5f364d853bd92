#ifndef QUILLBOX_SERVICES_EVENTSSERVICE_H
#define QUILLBOX_SERVICES_EVENTSSERVICE_H

#include "services/service.h"

namespace quillbox {

class Bridge;

/// Listening to the shell's events, and sending events to the page.
class EventsService : public Service {
public:
    explicit EventsService(Bridge *bridge) : m_bridge(bridge) {}
    QString name() const override { return QStringLiteral("events"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    Bridge *m_bridge;
};

}  // namespace quillbox

#endif
