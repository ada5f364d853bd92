#ifndef QUILLBOX_SERVICES_HTTPSERVICE_H
#define QUILLBOX_SERVICES_HTTPSERVICE_H

#include "services/service.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

class QNetworkReply;

namespace quillbox {

class Bridge;
struct HttpTransfer;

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
/// as text, as without `events`. The "events" messages of every stream that
/// read something in a frame go to the page as one batch (`sendStreams`):
/// five reviews streaming at once cost the page one task a frame, not five.
class HttpService : public DeclaredService<HttpService> {
public:
    static constexpr char kName[] = "http";
    static std::span<const Operation> operationTable();

    explicit HttpService(Bridge *bridge);
    ~HttpService() override;

private:
    void fetch(const QJsonObject &args, const Responder &respond);
    void abort(const QJsonObject &args, const Responder &respond);
    /// The event stream has text (or read bytes) for the page: it goes with the next frame.
    void await(qint64 stream, const std::shared_ptr<HttpTransfer> &transfer);
    /// Sends the text every waiting event stream has read, one batch for all.
    void sendFrame();

    Bridge *m_bridge;
    QNetworkAccessManager m_network;
    QHash<qint64, QPointer<QNetworkReply>> m_running;
    QList<std::pair<qint64, std::weak_ptr<HttpTransfer>>> m_waiting;
    QTimer m_frame;
};

}  // namespace quillbox

#endif
