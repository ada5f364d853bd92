#include "services/httpservice.h"

#include "args.h"
#include "bridge.h"
#include "services/modelevents.h"
#include "services/utf8pieces.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace quillbox {

namespace {

QJsonObject headJson(QNetworkReply *reply)
{
    QJsonArray headers;
    for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
        headers.append(QJsonArray{QString::fromLatin1(pair.first), QString::fromLatin1(pair.second)});
    return {{"status", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()},
            {"statusText", QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())},
            {"headers", headers}};
}

/// Reads are gathered until this many bytes are in (or kGatherMs passed).
constexpr qsizetype kGatherBytes = 32 * 1024;

/// The most a request holds read from the network and not yet taken here.
/// Without a limit the network thread reads as fast as the server writes and
/// hands each read over in a queued signal, and the reply folds signals that
/// are still queued into one: a fast answer could reach this side in one
/// piece at its end. With it the thread waits for what it handed over to be
/// taken. The limit is asked for once the head is in (asked for before, it
/// does not reach the network thread), and a thread already reading a
/// backlog may only see it later: forward() reads in slices either way.
constexpr qint64 kReadBufferBytes = 64 * 1024;

/// The most of the body read and passed on in one turn of the event loop.
constexpr qint64 kReadSliceBytes = 64 * 1024;

/// How long small reads are gathered before they go to the page.
constexpr int kGatherMs = 8;

/// Body text goes to the page in pieces of at most this many UTF-16 units:
/// each message is parsed in a task of its own, so a fast answer arriving
/// in one large read never holds the page for long.
constexpr qsizetype kStreamPieceUnits = 16 * 1024;

/// Sends `text` as stream messages of at most kStreamPieceUnits each.
void sendPieces(Bridge *bridge, qint64 stream, const QString &text)
{
    for (const QString &piece : Utf8Pieces::cut(text, kStreamPieceUnits))
        bridge->sendStream(stream, QStringLiteral("chunk"), piece);
}

/// How long the text read from event streams is gathered: about a frame.
/// Every stream's text of a frame goes to the page in one message.
constexpr int kEventsGatherMs = 16;

bool hasStatus(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

}  // namespace

/// What one request has read and sent so far.
struct HttpTransfer {
    bool headSent = false;
    bool events = false;  // the body is read as a model's event stream
    bool ended = false;   // the end (or the failure) of the events has gone out
    QByteArray pending;   // bytes read and not yet passed on
    Utf8Pieces text;      // a plain body's decoder
    ModelEvents model;    // an event stream's reader
    ModelText modelText;  // its text not yet sent
    bool readSinceSent = false;
    bool waiting = false;   // among the event streams the next frame sends
    bool bodyDone = false;  // the reply has finished; what it holds is still read
};

HttpService::HttpService(Bridge *bridge) : m_bridge(bridge)
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(kEventsGatherMs);
    QObject::connect(&m_frame, &QTimer::timeout, [this]() { sendFrame(); });
}

HttpService::~HttpService() = default;

void HttpService::await(qint64 stream, const std::shared_ptr<HttpTransfer> &transfer)
{
    if (!std::exchange(transfer->waiting, true))
        m_waiting.append({stream, transfer});
    if (!m_frame.isActive())
        m_frame.start();
}

void HttpService::sendFrame()
{
    m_frame.stop();
    const auto waiting = std::exchange(m_waiting, {});
    // Each stream's text since the last frame: the first message of each
    // goes in one batch; the rest of a stream that read more than one
    // message holds goes after it, in order.
    QJsonArray batch;
    QList<std::pair<qint64, QStringList>> after;
    for (const auto &[stream, weak] : waiting) {
        const std::shared_ptr<HttpTransfer> transfer = weak.lock();
        if (!transfer)
            continue;
        transfer->waiting = false;
        const bool read = std::exchange(transfer->readSinceSent, false);
        const QStringList runs = transfer->modelText.take();
        if (runs.isEmpty()) {
            // Bytes that brought no text still send an empty message: the
            // page counts the time since anything came from the endpoint.
            if (read)
                batch.append(QJsonArray{stream, QStringLiteral("events"), QJsonArray()});
            continue;
        }
        const QList<QStringList> messages = ModelText::cut(runs, kStreamPieceUnits);
        batch.append(QJsonArray{stream, QStringLiteral("events"), QJsonArray::fromStringList(messages.first())});
        for (qsizetype i = 1; i < messages.size(); ++i)
            after.append({stream, messages.at(i)});
    }
    if (batch.size() == 1) {
        const QJsonArray one = batch.first().toArray();
        m_bridge->sendStream(one.at(0).toInteger(), QStringLiteral("events"), one.at(2));
    } else if (!batch.isEmpty()) {
        m_bridge->sendStreams(batch);
    }
    for (const auto &[stream, message] : after)
        m_bridge->sendStream(stream, QStringLiteral("events"), QJsonArray::fromStringList(message));
}

std::span<const HttpService::Operation> HttpService::operationTable()
{
    static const Operation table[] = {
        {"fetch", &HttpService::fetch},
        {"abort", &HttpService::abort},
    };
    return table;
}

void HttpService::abort(const QJsonObject &args, const Responder &respond)
{
    Args a(args);
    const std::optional<qint64> id = a.integer("stream");
    if (a.failed())
        return respond(Result::failure(a.error()));
    if (QPointer<QNetworkReply> reply = m_running.take(*id))
        reply->abort();
    respond(Result::success());
}

void HttpService::fetch(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<qint64> id = args.integer("stream");
    const std::optional<QString> address = args.string("url");
    const std::optional<QString> method = args.optionalString("method", QStringLiteral("GET"));
    const std::optional<QJsonObject> headers = args.optionalObject("headers");
    const std::optional<QString> body = args.optionalString("body");
    const std::optional<bool> events = args.optionalBoolean("events", false);
    if (args.failed())
        return respond(Result::failure(args.error()));
    const QUrl url(*address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return respond(Result::failure(QStringLiteral("无效的地址：%1").arg(*address)));
    if (m_running.contains(*id))
        return respond(Result::failure(QStringLiteral("请求编号重复：%1").arg(*id)));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (auto it = headers->begin(); it != headers->end(); ++it) {
        if (!it.value().isString())
            return respond(Result::failure(QStringLiteral("请求头 %1 的值必须是字符串").arg(it.key())));
        request.setRawHeader(it.key().toLatin1(), it.value().toString().toUtf8());
    }
    QNetworkReply *reply = m_network.sendCustomRequest(request, method->toLatin1(), body->toUtf8());
    const qint64 stream = *id;
    m_running.insert(stream, reply);

    auto transfer = std::make_shared<HttpTransfer>();
    transfer->events = *events;
    QPointer<Bridge> bridge(m_bridge);
    auto gather = new QTimer(reply);
    gather->setSingleShot(true);
    // The head answer goes out once; body data is held back until it has.
    auto sendHead = [reply, respond, transfer, gather]() {
        if (transfer->headSent || !hasStatus(reply))
            return;
        transfer->headSent = true;
        reply->setReadBufferSize(kReadBufferBytes);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a successful answer is an event stream; an error status
        // brings its body as text, for the page to show.
        transfer->events = transfer->events && status >= 200 && status < 300;
        gather->setInterval(kGatherMs);
        respond(Result::success(headJson(reply)));
    };
    // A fast server hands over its events a few bytes at a time; one
    // message per read would cost the page a task per event. Reads are
    // gathered for a moment (or until a whole piece is in) and go out together.
    // Plain bodies go as UTF-8 text: the page reads them as text, and
    // decoding here spares the page both an encoding of the bytes for the
    // channel and the decoding of them. Event streams are read here, and
    // only their answer and reasoning text goes, once a frame.
    auto flush = [this, bridge, stream, transfer](bool last) {
        if (!bridge)
            return;
        if (transfer->events) {
            // This stream's text goes now, and with it every other's.
            await(stream, transfer);
            return sendFrame();
        }
        QString piece = transfer->text.take(transfer->pending);
        transfer->pending.resize(0);  // keeps its room for the next reads
        if (last)
            piece += transfer->text.finish();
        if (!piece.isEmpty())
            sendPieces(bridge, stream, piece);
    };
    // The end of an event stream: the model finished it, or the body stopped.
    auto endEvents = [bridge, stream, transfer, flush]() {
        transfer->ended = true;
        flush(true);
        if (!bridge)
            return;
        if (transfer->model.tooLong())
            bridge->sendStream(stream, QStringLiteral("error"),
                               QStringLiteral("模型服务发来的一行超过 %1 MiB，已停止读取").arg(ModelEvents::kMaxLine >> 20));
        else
            bridge->sendStream(stream, QStringLiteral("end"),
                               QJsonObject{{"finished", transfer->model.finished()},
                                           {"finishReason", transfer->model.finishReason()}});
    };
    QObject::connect(gather, &QTimer::timeout, reply, [flush]() { flush(false); });
    // The body has been read whole (or the connection broke after the head):
    // its end goes out, and the reply goes.
    auto finish = [reply, bridge, stream, transfer, endEvents]() {
        reply->deleteLater();
        if (!bridge || transfer->ended)
            return;
        // An HTTP error status is still a response; only a broken
        // transport after the head is a stream error.
        const QNetworkReply::NetworkError e = reply->error();
        const bool cancelled = e == QNetworkReply::OperationCanceledError;
        const bool transportBroke = e != QNetworkReply::NoError && e < QNetworkReply::ProxyConnectionRefusedError;
        if (cancelled || transportBroke)
            bridge->sendStream(stream, QStringLiteral("error"), reply->errorString());
        else if (transfer->events)
            endEvents();
        else
            bridge->sendStream(stream, QStringLiteral("end"));
    };
    // What has arrived is read a slice per turn of the event loop, the next
    // slice in a turn of its own: a server faster than this side leaves a
    // backlog (the whole of a fast answer may be waiting at once), and
    // reading it in one go held the window's thread for as long as that
    // took, with nothing sent to the page meanwhile and no frame drawn.
    auto more = new QTimer(reply);
    more->setSingleShot(true);
    more->setInterval(0);
    auto forward = [this, reply, stream, sendHead, transfer, gather, more, flush, endEvents, finish]() {
        sendHead();
        if (transfer->ended)
            return;
        // Read straight behind what is gathered, with no buffer in between.
        QByteArray &pending = transfer->pending;
        if (const qint64 available = qMin(reply->bytesAvailable(), kReadSliceBytes); available > 0) {
            const qsizetype had = pending.size();
            pending.resize(had + available);
            const qint64 got = reply->read(pending.data() + had, available);
            pending.resize(had + qMax<qint64>(got, 0));
        }
        const bool left = reply->bytesAvailable() > 0;
        const bool last = transfer->bodyDone && !left;
        if (transfer->events) {
            if (!pending.isEmpty()) {
                transfer->model.read(pending, transfer->modelText);
                pending.resize(0);
                transfer->readSinceSent = true;
            }
            if (transfer->model.done() || transfer->model.tooLong()) {
                gather->stop();
                more->stop();
                endEvents();
                if (transfer->bodyDone)
                    reply->deleteLater();
                else
                    reply->abort();  // nothing more is read
                return;
            }
            if (last || transfer->modelText.units() >= kStreamPieceUnits)
                flush(last);
            else if (transfer->readSinceSent)
                await(stream, transfer);
        } else if (last || pending.size() >= kGatherBytes) {
            gather->stop();
            flush(last);
        } else if (!pending.isEmpty() && !gather->isActive()) {
            gather->start();
        }
        if (left)
            more->start();
        else if (last)
            finish();
    };
    QObject::connect(more, &QTimer::timeout, reply, forward);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, sendHead);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, forward);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, stream, respond, transfer, forward]() {
        m_running.remove(stream);
        if (transfer->ended) {
            reply->deleteLater();
            return;
        }
        if (hasStatus(reply)) {
            // What is still unread goes out slice by slice; the last one ends the body.
            transfer->bodyDone = true;
            forward();
            return;
        }
        reply->deleteLater();
        if (!transfer->headSent) {
            transfer->headSent = true;
            const bool cancelled = reply->error() == QNetworkReply::OperationCanceledError;
            respond(Result::failure(cancelled ? QStringLiteral("请求已取消") : reply->errorString()));
        }
    });
}

}  // namespace quillbox
