#include "services/utf8pieces.h"

namespace quillbox {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

// The decoder of the Encoding Standard (as the web engine's TextDecoder):
// each maximal invalid part becomes one U+FFFD, so the page sees exactly the
// text it would have decoded from the bytes itself. It writes straight into
// the result: a body of several megabytes goes through here.
QString Utf8Pieces::take(const QByteArray &bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    // Each byte gives at most one unit, except that the first may also end
    // (as U+FFFD) or complete (as a surrogate pair) a character held back.
    QString out(size + 1, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *at = begin;
    // The state in locals: the loop then keeps it in registers.
    char32_t code = m_code;
    int needed = m_needed;
    int seen = m_seen;
    unsigned char lower = m_lower;
    unsigned char upper = m_upper;
    for (qsizetype i = 0; i < size;) {
        if (needed == 0) {
            const unsigned char b = in[i++];
            if (b <= 0x7F) {
                *at++ = b;
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                code = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
                code = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                code = b & 0x07;
            } else {
                *at++ = kReplacement;
            }
            continue;
        }
        const unsigned char b = in[i];
        if (b < lower || b > upper) {
            // The character ends unfinished; this byte is read again as the start of the next.
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            *at++ = kReplacement;
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        code = (code << 6) | (b & 0x3F);
        if (++seen == needed) {
            if (code < 0x10000) {
                *at++ = char16_t(code);
            } else {
                *at++ = QChar::highSurrogate(code);
                *at++ = QChar::lowSurrogate(code);
            }
            needed = seen = 0;
        }
    }
    m_code = code;
    m_needed = needed;
    m_seen = seen;
    m_lower = lower;
    m_upper = upper;
    out.truncate(at - begin);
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
