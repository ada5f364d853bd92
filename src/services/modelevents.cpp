#include "services/modelevents.h"

#include "services/utf8pieces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstring>
#include <utility>

namespace quillbox {

namespace {

/// The code point starting at `at` of valid UTF-8, and its length in bytes.
char32_t codeAt(QByteArrayView s, qsizetype at, int *length)
{
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
        *length = 1;
        return b;
    }
    const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t code = b & (0x7F >> n);
    for (int i = 1; i < n; ++i)
        code = (code << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    *length = n;
    return code;
}

/// White space as the page's `String.prototype.trim` sees it.
bool isTrimmed(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

/// `s` (valid UTF-8) without white space at either end.
QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype begin = 0;
    int length = 0;
    while (begin < s.size() && isTrimmed(codeAt(s, begin, &length)))
        begin += length;
    qsizetype end = s.size();
    while (end > begin) {
        qsizetype last = end - 1;
        while (last > begin && (static_cast<unsigned char>(s[last]) & 0xC0) == 0x80)
            --last;
        if (!isTrimmed(codeAt(s, last, &length)))
            break;
        end = last;
    }
    return s.sliced(begin, end - begin);
}

/// Whether `s` is UTF-8 by the same rules as the decoder in utf8pieces.cpp
/// (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isUtf8(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const qsizetype size = s.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int needed;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            lower = b == 0xE0 ? 0xA0 : 0x80;
            upper = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            lower = b == 0xF0 ? 0x90 : 0x80;
            upper = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - i <= needed)
            return false;
        if (p[i + 1] < lower || p[i + 1] > upper)
            return false;
        for (int k = 2; k <= needed; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += needed + 1;
    }
    return true;
}

/// A member of `object` when it is a string with text in it.
QString textOf(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

}  // namespace

void ModelText::add(bool reasoning, const QString &text)
{
    if (text.isEmpty())
        return;
    const qsizetype kind = reasoning ? 1 : 0;
    if (!m_runs.isEmpty() && (m_runs.size() - 1) % 2 == kind) {
        m_runs.last() += text;
    } else {
        if (m_runs.size() % 2 != kind)
            m_runs.append(QString());
        m_runs.append(text);
    }
    m_units += text.size();
}

QStringList ModelText::take()
{
    m_units = 0;
    return std::exchange(m_runs, {});
}

QList<QStringList> ModelText::cut(const QStringList &runs, qsizetype units)
{
    QList<QStringList> messages;
    QStringList message;
    qsizetype size = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qsizetype kind = i % 2;
        for (const QString &part : Utf8Pieces::cut(runs.at(i), units)) {
            if (size > 0 && size + part.size() > units) {
                messages.append(std::exchange(message, {}));
                size = 0;
            }
            if (!message.isEmpty() && (message.size() - 1) % 2 == kind) {
                message.last() += part;
            } else {
                if (message.size() % 2 != kind)
                    message.append(QString());
                message.append(part);
            }
            size += part.size();
        }
    }
    if (!message.isEmpty())
        messages.append(message);
    return messages;
}

void ModelEvents::read(QByteArrayView bytes, ModelText &out)
{
    qsizetype start = 0;
    while (!m_done && !m_tooLong) {
        const void *found = std::memchr(bytes.data() + start, '\n', size_t(bytes.size() - start));
        if (!found)
            break;
        const qsizetype end = static_cast<const char *>(found) - bytes.data();
        const QByteArrayView piece = bytes.sliced(start, end - start);
        start = end + 1;
        if (m_held.size() + piece.size() > kMaxLine) {
            m_tooLong = true;
            break;
        }
        if (m_held.isEmpty()) {
            line(piece, out);
        } else {
            m_held.append(piece);
            line(m_held, out);
            m_held.clear();
        }
    }
    if (m_done || m_tooLong) {
        m_held.clear();
        return;
    }
    const QByteArrayView rest = bytes.sliced(start);
    if (m_held.size() + rest.size() > kMaxLine) {
        m_tooLong = true;
        m_held.clear();
        return;
    }
    m_held.append(rest);
}

void ModelEvents::line(QByteArrayView line, ModelText &out)
{
    // A byte-order mark opens the stream at most once, as the page's decoder reads it.
    if (std::exchange(m_first, false) && line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    if (line.endsWith('\r'))
        line.chop(1);
    if (!line.startsWith("data:"))
        return;
    QByteArrayView payload = line.sliced(5);
    QByteArray decoded;
    if (!isUtf8(payload)) {
        Utf8Pieces text;
        decoded = (text.take(payload.toByteArray()) + text.finish()).toUtf8();
        payload = decoded;
    }
    payload = trimmed(payload);
    if (payload.isEmpty())
        return;
    if (payload == "[DONE]") {
        m_done = true;
        return;
    }
    event(payload.toByteArray(), out);
}

void ModelEvents::event(const QByteArray &json, ModelText &out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return;
    const QJsonValue first = choices.toArray().at(0);
    if (!first.isObject())
        return;
    const QJsonObject choice = first.toObject();
    if (const QJsonValue delta = choice.value(QLatin1String("delta")); delta.isObject()) {
        const QJsonObject d = delta.toObject();
        out.add(true, textOf(d, QLatin1String("reasoning_content")));
        out.add(false, textOf(d, QLatin1String("content")));
    }
    if (const QJsonValue message = choice.value(QLatin1String("message")); message.isObject())
        out.add(false, textOf(message.toObject(), QLatin1String("content")));
    if (const QString reason = textOf(choice, QLatin1String("finish_reason")); !reason.isEmpty())
        m_finishReason = reason;
}

}  // namespace quillbox
