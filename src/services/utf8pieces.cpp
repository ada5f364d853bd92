#include "services/utf8pieces.h"

namespace quillbox {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void append(QString &out, char32_t code)
{
    if (code < 0x10000) {
        out.append(QChar(char16_t(code)));
    } else {
        out.append(QChar::highSurrogate(code));
        out.append(QChar::lowSurrogate(code));
    }
}

}  // namespace

// The decoder of the Encoding Standard (as the web engine's TextDecoder):
// each maximal invalid part becomes one U+FFFD, so the page sees exactly the
// text it would have decoded from the bytes itself.
QString Utf8Pieces::take(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() + 1);
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (m_needed == 0) {
            ++i;
            if (b <= 0x7F) {
                out.append(QChar(char16_t(b)));
            } else if (b >= 0xC2 && b <= 0xDF) {
                m_needed = 1;
                m_code = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_lower = b == 0xE0 ? 0xA0 : 0x80;
                m_upper = b == 0xED ? 0x9F : 0xBF;
                m_needed = 2;
                m_code = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_lower = b == 0xF0 ? 0x90 : 0x80;
                m_upper = b == 0xF4 ? 0x8F : 0xBF;
                m_needed = 3;
                m_code = b & 0x07;
            } else {
                out.append(QChar(kReplacement));
            }
            continue;
        }
        if (b < m_lower || b > m_upper) {
            // The character ends unfinished; this byte is read again as the start of the next.
            m_needed = m_seen = 0;
            m_lower = 0x80;
            m_upper = 0xBF;
            out.append(QChar(kReplacement));
            continue;
        }
        ++i;
        m_lower = 0x80;
        m_upper = 0xBF;
        m_code = (m_code << 6) | (b & 0x3F);
        if (++m_seen == m_needed) {
            append(out, m_code);
            m_needed = m_seen = 0;
        }
    }
    return out;
}

QString Utf8Pieces::finish()
{
    if (m_needed == 0)
        return {};
    m_needed = m_seen = 0;
    m_lower = 0x80;
    m_upper = 0xBF;
    return QString(QChar(kReplacement));
}

QStringList Utf8Pieces::cut(const QString &text, qsizetype units)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype size = qMin(units, text.size() - at);
        // A piece never ends between a surrogate pair's halves: it ends before
        // the pair, or after it when the pair alone is longer than `units`.
        if (at + size < text.size() && text.at(at + size - 1).isHighSurrogate())
            size += size > 1 ? -1 : 1;
        pieces.append(text.mid(at, size));
        at += size;
    }
    return pieces;
}

}  // namespace quillbox
