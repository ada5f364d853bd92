/*
 * Takes JSON requests from the page, checks them, routes them to a service and sends the results
 * back as signals. post() checks size, syntax, envelope, capability and service in that order and
 * stops at the first failure, which it reports if it could read an id. The service gets a
 * Responder bound to that id, which still works after post() has returned. Listener counts tell
 * the application whether an event would reach the page, and onListen tells it when to send what
 * it held back.
 */
#include "bridge.h"

#include "services/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace quillbox {

namespace {

QString compactJson(const QJsonValue &value)
{
    // QJsonDocument only holds objects and arrays: wrap and strip.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The brackets are one byte each, so "[null]" becomes "null" whatever the text between them
    // holds.
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

qint64 leadingId(const QString &request)
{
    // Reads the id without parsing an oversized text, which works only if it is the first key:
    // {"id":42,... gives 42, while a text starting with "service" gives -1 and gets no answer.
    static const QRegularExpression re(QStringLiteral("^\\s*\\{\\s*\"id\"\\s*:\\s*(\\d{1,15})"));
    const QRegularExpressionMatch m = re.match(QStringView(request).left(64));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

Bridge::Bridge(const Capability &capability, QObject *parent)
    : QObject(parent), m_capability(capability)
{
}

Bridge::~Bridge() = default;

void Bridge::addService(std::unique_ptr<Service> service)
{
    // The raw pointer stays valid when the vector grows, because only the owning pointers move.
    // The name must be read before the service is moved away.
    m_byName.insert(service->name(), service.get());
    m_services.push_back(std::move(service));
}

void Bridge::post(const QString &request)
{
    // The limit counts UTF-8 bytes. A text with more UTF-16 units than the
    // limit is over it whatever it holds, and is not converted at all.
    QByteArray utf8;
    if (request.size() <= kMaxRequestBytes)
        utf8 = request.toUtf8();
    // Both checks are needed: 20 Mi Chinese characters of three bytes each pass the first as 20 Mi
    // units but fail the second as 60 MiB.
    if (request.size() > kMaxRequestBytes || utf8.size() > kMaxRequestBytes) {
        const qint64 id = leadingId(request);
        if (id >= 0)
            answer(id, Result::failure(QStringLiteral("请求过大：超过 %1 MiB 的请求不予处理")
                                           .arg(kMaxRequestBytes / (1024 * 1024))));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parseError);
    const QJsonObject envelope = doc.object();
    const QJsonValue idValue = envelope.value(QLatin1String("id"));
    if (!doc.isObject() || !idValue.isDouble())
        return;  // nothing to answer to
    const qint64 id = idValue.toInteger(-1);
    const QJsonValue service = envelope.value(QLatin1String("service"));
    const QJsonValue op = envelope.value(QLatin1String("op"));
    const QJsonValue args = envelope.value(QLatin1String("args"));
    if (!service.isString() || !op.isString() || !(args.isObject() || args.isUndefined())) {
        answer(id, Result::failure(QStringLiteral("请求格式不对：需要 service、op 两个字符串和一个 args 对象")));
        return;
    }
    const QString serviceName = service.toString();
    const QString opName = op.toString();
    if (!m_capability.knowsService(serviceName)) {
        answer(id, Result::failure(QStringLiteral("未知的服务：%1").arg(serviceName)));
        return;
    }
    Service *target = m_byName.value(serviceName);
    // Asked for before the capability check because the service's own wording, if it has one, is
    // used both for a forbidden operation and for one that handle() does not know.
    const QString refusal = target ? target->unknownOperationError(opName) : QString();
    if (!m_capability.allows(serviceName, opName)) {
        answer(id, Result::failure(refusal.isEmpty() ? QStringLiteral("不允许的操作：%1.%2").arg(serviceName, opName)
                                                     : refusal));
        return;
    }
    // Reached when the capability allows the operation but no service was registered under that
    // name.
    if (!target) {
        answer(id, Result::failure(QStringLiteral("此程序不提供该服务：%1").arg(serviceName)));
        return;
    }
    // A service may answer after the bridge is gone; the guarded pointer turns that into a no-op.
    QPointer<Bridge> self(this);
    Responder respond = [self, id](const Result &result) {
        if (self)
            self->answer(id, result);
    };
    // A false return has to mean that the service has not used the responder and will not, or the
    // page would get two answers for one id.
    if (!target->handle(opName, args.toObject(), respond))
        answer(id, Result::failure(refusal.isEmpty() ? QStringLiteral("此程序不提供该操作：%1.%2").arg(serviceName, opName)
                                                     : refusal));
}

void Bridge::answer(qint64 id, const Result &result)
{
    QJsonObject message{{"id", id}, {"ok", result.ok}};
    if (result.ok)
        message.insert("value", result.value);
    else
        message.insert("error", result.error);
    emit reply(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void Bridge::broadcast(const QString &name, const QJsonValue &payload)
{
    emit event(name, compactJson(payload));
}

void Bridge::sendStream(qint64 id, const QString &kind, const QJsonValue &data)
{
    // The channel turns a QVariant into its JSON value; a QJsonValue argument would arrive empty.
    emit stream(id, kind, data.toVariant());
}

void Bridge::sendStreams(const QJsonArray &messages)
{
    emit stream(kBatchStream, QStringLiteral("batch"), messages.toVariantList());
}

void Bridge::addListener(const QString &name)
{
    // Counted, since several parts of the page may listen to one name: two adds need two removes.
    // The count goes up before the callback so that hasListener() is already true inside it, and
    // the callback runs on every add.
    ++m_listeners[name];
    if (onListen)
        onListen(name);
}

void Bridge::resetListeners()
{
    m_listeners.clear();
}

void Bridge::removeListener(const QString &name)
{
    auto it = m_listeners.find(name);
    // Removing an unknown name, for instance after resetListeners(), does nothing, so a count
    // cannot go below zero.
    if (it != m_listeners.end() && --it.value() <= 0)
        m_listeners.erase(it);
}

}  // namespace quillbox
