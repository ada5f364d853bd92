#ifndef QUILLBOX_SERVICES_HTTPSERVICE_H
#define QUILLBOX_SERVICES_HTTPSERVICE_H

#include "services/service.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>

class QNetworkReply;

namespace quillbox {

class Bridge;

/// Streaming HTTP for the page. `fetch` answers once the status and headers
/// are in (or with the transport's error when no response came); the body
/// then flows as "chunk" stream messages of UTF-8-decoded text (a character
/// cut between two reads goes out whole, bytes that are not UTF-8 as U+FFFD)
/// and ends with "end", or "error" when the connection breaks. `abort` stops
/// a request.
///
/// With `events`, a successful answer is read here as a model's event
/// stream (`ModelEvents`): the body flows as "events" messages, each the
/// runs of answer and reasoning text read since the last (about once a
/// frame), and ends with "end" carrying whether the model finished it
/// (`finished`, `finishReason`), or "error". An error status brings its body
/// as text, as without `events`.
class HttpService : public DeclaredService<HttpService> {
public:
    static constexpr char kName[] = "http";
    static std::span<const Operation> operationTable();

    explicit HttpService(Bridge *bridge) : m_bridge(bridge) {}

private:
    void fetch(const QJsonObject &args, const Responder &respond);
    void abort(const QJsonObject &args, const Responder &respond);

    Bridge *m_bridge;
    QNetworkAccessManager m_network;
    QHash<qint64, QPointer<QNetworkReply>> m_running;
};

}  // namespace quillbox

#endif
