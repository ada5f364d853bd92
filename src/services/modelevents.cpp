/*
 * Turns the bytes of a chat model's event stream into alternating runs of answer and reasoning
 * text. read() joins lines across reads and hands them to line(), which makes the payload valid
 * UTF-8 and trims it; event() tries scanChunk() and falls back to parseChunk() when the scanner
 * gives no answer. Both readers must agree on a chunk, so a change to the fields taken belongs in
 * both. Once m_done or m_tooLong is set nothing here resets it, and read() ignores its input.
 * ModelText stores a run's kind in the parity of its index, which cut() restores in each message.
 */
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
    // The shift leaves just the payload bits of the lead byte: for E3 80 80, n is 3 and the mask
    // 0x0F, so code starts as 0x3, then becomes 0xC0 and 0x3000. Nothing is checked here: the
    // caller must pass valid UTF-8 and the index of a lead byte.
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
        // Steps back over continuation bytes to the lead byte that codeAt() needs. With "a"
        // followed by E3 80 80, last goes from 3 to 1, U+3000 is dropped and end becomes 1; the
        // next round meets "a" and stops.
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
        // The range allowed for the second byte. It is narrower after four lead bytes: E0 and F0
        // would otherwise admit overlong forms, ED surrogates, and F4 values past U+10FFFF. C0 and
        // C1 match no branch below, since they could only start overlong forms.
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
        // A sequence cut off by the end of the input is not valid: with one byte left and needed
        // at 1, 1 <= 1 fails. This also keeps the reads of p[i + 1] and beyond inside the view.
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
    // Even indexes hold answer text (0), odd ones reasoning (1), so the last run's kind is the
    // parity of size() - 1.
    const qsizetype kind = reasoning ? 1 : 0;
    if (!m_runs.isEmpty() && (m_runs.size() - 1) % 2 == kind) {
        m_runs.last() += text;
    } else {
        // Reached with a mismatch only when reasoning comes into an empty store: the empty answer
        // run puts the reasoning at index 1.
        if (m_runs.size() % 2 != kind)
            m_runs.append(QString());
        m_runs.append(text);
    }
    m_units += text.size();
}

QStringList ModelText::take()
{
    // The count has to be reset together with the runs, or units() would go on reporting text
    // already handed out.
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
            // The message is closed before a piece that would overflow it. With a limit of 3 and
            // the pieces "abc", "d" (answer) and "ef" (reasoning), "d" makes 4 and starts a new
            // message, and "ef" brings that one to exactly 3, giving {"abc"} and {"d", "ef"}. The
            // test for size > 0 keeps an empty message from being sent out.
            if (size > 0 && size + part.size() > units) {
                messages.append(std::exchange(message, {}));
                size = 0;
            }
            if (!message.isEmpty() && (message.size() - 1) % 2 == kind) {
                message.last() += part;
            } else {
                // A message that opens in the middle of reasoning gets an empty answer run first,
                // so that its indexes mean the same as in the uncut runs.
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
        // The limit covers the part held from earlier reads as well, and is checked before the
        // line is joined, so m_held does not grow past kMaxLine.
        if (m_held.size() + piece.size() > kMaxLine) {
            m_tooLong = true;
            break;
        }
        // A line that lies whole in this read is parsed in place without a copy. Otherwise line()
        // gets a view into m_held, so m_held may be cleared only after it returns.
        if (m_held.isEmpty()) {
            line(piece, out);
        } else {
            m_held.append(piece);
            line(m_held, out);
            m_held.clear();
        }
    }
    // Whatever follows "[DONE]" in the same read is dropped, and so is any held text.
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
    // With no newline in sight the tail waits for the next read; a last line that never gets its
    // newline is therefore not read as an event.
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
    // Declared outside the branch because payload becomes a view into it and is used until the end
    // of the method.
    QByteArray decoded;
    // A valid payload, the usual case, skips the decoding and its copies. The check has to come
    // before trimmed() and the scanner, which both rely on valid UTF-8.
    if (!isUtf8(payload)) {
        Utf8Pieces text;
        decoded = (text.take(payload.toByteArray()) + text.finish()).toUtf8();
        payload = decoded;
    }
    payload = trimmed(payload);
    if (payload.isEmpty())
        return;
    // Compared after trimming, so "data:[DONE]" and "data: [DONE] " both end the stream.
    if (payload == "[DONE]") {
        m_done = true;
        return;
    }
    event(payload, out);
}

void ModelEvents::event(QByteArrayView json, ModelText &out)
{
    // Almost every chunk is read by the scanner, several times faster than a
    // JSON document built and looked through, and a fast answer brings tens
    // of thousands of them; the general parser decides the rest.
    std::optional<ModelChunk> chunk = scanChunk(json);
    if (!chunk)
        chunk = parseChunk(json.toByteArray());
    // The order matters when a chunk carries several texts: reasoning goes in ahead of the answer.
    // add() ignores the empty ones, so fields that were absent leave no run behind.
    out.add(true, chunk->reasoning);
    out.add(false, chunk->content);
    out.add(false, chunk->message);
    // A later chunk without a reason must not erase one already seen, because finished() depends
    // on it.
    if (!chunk->finishReason.isEmpty())
        m_finishReason = chunk->finishReason;
}

ModelChunk ModelEvents::parseChunk(const QByteArray &json)
{
    ModelChunk chunk;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Each early return hands back an empty chunk, which event() turns into no text at all, so one
    // bad chunk does not stop the stream.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return chunk;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return chunk;
    const QJsonValue first = choices.toArray().at(0);
    if (!first.isObject())
        return chunk;
    const QJsonObject choice = first.toObject();
    if (const QJsonValue delta = choice.value(QLatin1String("delta")); delta.isObject()) {
        const QJsonObject d = delta.toObject();
        chunk.reasoning = textOf(d, QLatin1String("reasoning_content"));
        chunk.content = textOf(d, QLatin1String("content"));
    }
    if (const QJsonValue message = choice.value(QLatin1String("message")); message.isObject())
        chunk.message = textOf(message.toObject(), QLatin1String("content"));
    chunk.finishReason = textOf(choice, QLatin1String("finish_reason"));
    return chunk;
}

namespace {

/// The scanner behind ModelEvents::scanChunk: strict JSON, and "unsure"
/// (false) wherever the general parser might read a chunk otherwise.
class ChunkScanner {
public:
    explicit ChunkScanner(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    bool read(ModelChunk &chunk)
    {
        space();
        bool sawChoices = false;
        // The other members are still walked through value(), since a syntax error anywhere makes
        // the whole chunk unsure. A second "choices" also gives up, leaving the choice between the
        // two to the parser.
        const bool ok = object([&](const QString &key) {
            if (key != QLatin1String("choices"))
                return value();
            if (std::exchange(sawChoices, true))
                return false;
            return choices(chunk);
        });
        if (!ok)
            return false;
        // Only white space may follow the object; `{} x` stops short of m_end and is refused.
        space();
        return m_p == m_end;
    }

private:
    // Bounds the recursion of value() and object(): the 33rd nested object or array gives up. The
    // failing paths leave m_depth raised, which does no harm because a failed scanner is not used
    // again.
    static constexpr int kMaxDepth = 32;

    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool take(char c)
    {
        space();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    /// An object; `member` reads each member's value after its key.
    template<typename Member>
    bool object(Member member)
    {
        if (!take('{') || ++m_depth > kMaxDepth)
            return false;
        if (take('}'))
            return --m_depth, true;
        do {
            space();
            QString key;
            if (!string(&key) || !take(':') || !member(key))
                return false;
        } while (take(','));
        if (!take('}'))
            return false;
        --m_depth;
        return true;
    }

    bool choices(ModelChunk &chunk)
    {
        space();
        if (m_p >= m_end || *m_p != '[')
            return value();  // not an array: no choices
        ++m_p;
        if (++m_depth > kMaxDepth)
            return false;
        if (take(']'))
            return --m_depth, true;
        bool first = true;
        do {
            space();
            // Only the first element can fill the chunk, and only if it is an object, matching
            // at(0) in parseChunk(). The others are checked for syntax and discarded.
            if (std::exchange(first, false) && m_p < m_end && *m_p == '{') {
                if (!choice(chunk))
                    return false;
            } else if (!value()) {
                return false;
            }
        } while (take(','));
        if (!take(']'))
            return false;
        --m_depth;
        return true;
    }

    bool choice(ModelChunk &chunk)
    {
        bool sawDelta = false, sawMessage = false, sawReason = false;
        return object([&](const QString &key) {
            if (key == QLatin1String("delta")) {
                if (std::exchange(sawDelta, true))
                    return false;
                return texts(&chunk.reasoning, &chunk.content);
            }
            if (key == QLatin1String("message")) {
                if (std::exchange(sawMessage, true))
                    return false;
                // The null makes texts() pass over a `reasoning_content` inside `message` as an
                // ordinary value, just as parseChunk() does not look for it there.
                return texts(nullptr, &chunk.message);
            }
            if (key == QLatin1String("finish_reason")) {
                if (std::exchange(sawReason, true))
                    return false;
                return text(&chunk.finishReason);
            }
            return value();
        });
    }

    /// `reasoning_content` and `content` of an object (any other value: none).
    bool texts(QString *reasoning, QString *content)
    {
        space();
        if (m_p >= m_end || *m_p != '{')
            return value();
        bool sawReasoning = false, sawContent = false;
        return object([&](const QString &key) {
            if (reasoning && key == QLatin1String("reasoning_content")) {
                if (std::exchange(sawReasoning, true))
                    return false;
                return text(reasoning);
            }
            if (key == QLatin1String("content")) {
                if (std::exchange(sawContent, true))
                    return false;
                return text(content);
            }
            return value();
        });
    }

    /// A value that counts only when it is a string.
    bool text(QString *out)
    {
        space();
        // For anything but a string, such as `"finish_reason":null`, the value is consumed and out
        // stays empty.
        if (m_p < m_end && *m_p == '"')
            return string(out);
        return value();
    }

    bool value()
    {
        space();
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object([this](const QString &) { return value(); });
        case '[': {
            ++m_p;
            if (++m_depth > kMaxDepth)
                return false;
            if (take(']'))
                return --m_depth, true;
            do {
                if (!value())
                    return false;
            } while (take(','));
            if (!take(']'))
                return false;
            --m_depth;
            return true;
        }
        case '"':
            return string(nullptr);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool word(const char *w)
    {
        const qsizetype n = qsizetype(std::strlen(w));
        // What follows the word is left to the caller: in `nullx` the "x" is neither a comma nor a
        // closing bracket, so the scan fails there.
        if (m_end - m_p < n || std::memcmp(m_p, w, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    /// An integer or a plain decimal fraction; exponents and long numbers are left to the parser.
    bool number()
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            return false;
        // A leading zero stands alone: for `01` the "1" remains unread and the caller, expecting a
        // comma or a bracket, refuses it.
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p >= m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E'))
            return false;
        // The length counts the sign and the point: `0.1234567890123` has 15 characters and
        // passes, one more digit gives up.
        return m_p - start <= 15;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /// A string (the input is valid UTF-8); its text goes to `out` unless that is null.
    bool string(QString *out)
    {
        if (m_p >= m_end || *m_p != '"')
            return false;
        ++m_p;
        // Start of the plain bytes not yet copied. They are copied in whole stretches that end
        // only at a quote or a backslash, both ASCII, so a multi-byte character is never split
        // between two fromUtf8() calls.
        const char *run = m_p;
        auto flush = [&](const char *to) {
            if (out && to > run)
                out->append(QString::fromUtf8(run, to - run));
        };
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                flush(m_p);
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                ++m_p;
                continue;
            }
            flush(m_p);
            if (m_end - m_p < 2)
                return false;
            char16_t unit;
            switch (m_p[1]) {
            case '"': unit = u'"'; break;
            case '\\': unit = u'\\'; break;
            case '/': unit = u'/'; break;
            case 'b': unit = u'\b'; break;
            case 'f': unit = u'\f'; break;
            case 'n': unit = u'\n'; break;
            case 'r': unit = u'\r'; break;
            case 't': unit = u'\t'; break;
            case 'u': {
                if (m_end - m_p < 6)
                    return false;
                int code = 0;
                for (int i = 2; i < 6; ++i) {
                    const int h = hex(m_p[i]);
                    if (h < 0)
                        return false;
                    code = code * 16 + h;
                }
                // Surrogates (paired or not) and NUL are left to the parser.
                if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                unit = char16_t(code);
                m_p += 4;
                break;
            }
            default:
                return false;
            }
            m_p += 2;
            if (out)
                out->append(QChar(unit));
            run = m_p;
        }
        return false;
    }

    // Both pointers lead into the caller's bytes, which must outlive the scanner.
    const char *m_p;
    const char *m_end;
    int m_depth = 0;
};

}  // namespace

std::optional<ModelChunk> ModelEvents::scanChunk(QByteArrayView json)
{
    // A chunk this long is no common shape; the parser has its own limits.
    if (json.size() > kMaxScannedChunk)
        return std::nullopt;
    ModelChunk chunk;
    // A failed scan may have filled some fields already, so the chunk is dropped whole and the
    // parser starts from an empty one.
    if (!ChunkScanner(json).read(chunk))
        return std::nullopt;
    return chunk;
}

}  // namespace quillbox
