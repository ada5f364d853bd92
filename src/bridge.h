#ifndef QUILLBOX_BRIDGE_H
#define QUILLBOX_BRIDGE_H

#include "config.h"
#include "result.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace quillbox {

class Service;

/// The one object the page sees on the web channel. Every request names a
/// service and an operation; it is checked against the capability before
/// anything runs, then routed. Answers, events and stream data go back
/// through the three signals.
class Bridge : public QObject {
    Q_OBJECT
public:
    /// Requests bigger than this, in UTF-8 bytes, are refused unread.
    static constexpr qsizetype kMaxRequestBytes = 32 * 1024 * 1024;

    Bridge(const Capability &capability, QObject *parent = nullptr);
    ~Bridge() override;

    void addService(std::unique_ptr<Service> service);

    /// Sends an event to every listener in the page.
    void broadcast(const QString &event, const QJsonValue &payload);
    /// Sends one message of a streaming request (HTTP body data).
    void sendStream(qint64 id, const QString &kind, const QJsonValue &data = QJsonValue::Null);
    /// Sends messages of several streaming requests at once, each `[id, kind,
    /// data]`: one stream message of id kBatchStream and kind "batch", which
    /// the page takes apart (one task for all of them).
    void sendStreams(const QJsonArray &messages);
    /// The stream id of a batch; no request has it.
    static constexpr qint64 kBatchStream = 0;

    /// Listener bookkeeping of the events service.
    void addListener(const QString &event);
    void removeListener(const QString &event);
    bool hasListener(const QString &event) const { return m_listeners.value(event) > 0; }
    /// Called with an event name whenever the page starts listening to it.
    std::function<void(const QString &)> onListen;

    /// The page's document is going, or a new one holds the bridge: the
    /// listeners of the old one are gone with it. Also called when the
    /// page's process ends. Events sent until the new document listens wait
    /// where the shell holds them (open-files) or are dropped.
    Q_INVOKABLE void resetListeners();

    /// Handles one request as the page sends it (a JSON text); answers via `reply`.
    Q_INVOKABLE void post(const QString &request);

signals:
    void reply(const QString &message);
    void event(const QString &name, const QString &payload);
    /// One message of a streaming request, its parts as separate arguments:
    /// a body piece crosses the channel once, not as JSON inside JSON.
    void stream(qint64 id, const QString &kind, const QVariant &data);

private:
    void answer(qint64 id, const Result &result);

    Capability m_capability;
    std::vector<std::unique_ptr<Service>> m_services;
    QHash<QString, Service *> m_byName;
    QHash<QString, int> m_listeners;
};

}  // namespace quillbox

#endif
