#ifndef QUILLBOX_SERVICES_MODELEVENTS_H
#define QUILLBOX_SERVICES_MODELEVENTS_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillbox {

/// Answer and reasoning text in the order the model sent it: runs that
/// alternate between the two kinds, the first one always answer text (empty
/// when the reasoning came first). Adding text of the kind of the last run
/// extends that run.
class ModelText {
public:
    void add(bool reasoning, const QString &text);
    /// The runs gathered so far, and an empty store.
    QStringList take();
    /// UTF-16 units gathered so far.
    qsizetype units() const { return m_units; }
    bool isEmpty() const { return m_runs.isEmpty(); }

    /// `runs` cut into messages of at most `units` UTF-16 units each (a
    /// surrogate pair is never cut), each again starting with answer text.
    static QList<QStringList> cut(const QStringList &runs, qsizetype units);

private:
    QStringList m_runs;
    qsizetype m_units = 0;
};

/// What one event chunk carries for the reader: its first choice's
/// `delta.reasoning_content`, `delta.content` and `message.content` (each
/// empty where it is missing or not a string) and `finish_reason`.
struct ModelChunk {
    QString reasoning;
    QString content;
    QString message;
    QString finishReason;
    bool operator==(const ModelChunk &) const = default;
};

/// Reads the server-sent event stream of an OpenAI-compatible chat endpoint
/// as it arrives, in reads cut anywhere. A line ends at "\n", one "\r"
/// before it is dropped; lines other than `data:` ones (comments, event
/// names, ids) are skipped. A `data:` payload, trimmed, is "[DONE]" or a JSON
/// chunk, whose first choice may carry `delta.reasoning_content`,
/// `delta.content`, `message.content` and `finish_reason`; a chunk that does
/// not parse or has no choices is skipped. Bytes that are not UTF-8 read as
/// U+FFFD, as the web engine's decoder reads them.
class ModelEvents {
public:
    /// A line, or a chunk, longer than this ends the stream as a failure.
    static constexpr qsizetype kMaxLine = 64 * 1024 * 1024;

    /// Reads `bytes`; the text of every event completed by them goes to `out`.
    /// Nothing is read after "[DONE]" or a failure.
    void read(QByteArrayView bytes, ModelText &out);

    /// "[DONE]" came: the model has finished and nothing more is read.
    bool done() const { return m_done; }
    /// The last `finish_reason` a chunk named; empty while none has.
    const QString &finishReason() const { return m_finishReason; }
    /// The stream ended for real: "[DONE]" or a `finish_reason` came. A body
    /// that stops before either was cut off.
    bool finished() const { return m_done || !m_finishReason.isEmpty(); }
    /// A line passed kMaxLine; nothing more is read.
    bool tooLong() const { return m_tooLong; }

    /// A chunk (UTF-8 JSON) read by a scanner that knows the shapes
    /// providers send and nothing else: a chunk it is not sure of (a key
    /// it looks for twice, an escaped surrogate, a number with an exponent,
    /// deep nesting, anything that is not JSON) gives nullopt, and
    /// parseChunk decides. Where it answers, it answers as parseChunk does.
    static std::optional<ModelChunk> scanChunk(QByteArrayView json);
    /// Chunks longer than this are left to the parser.
    static constexpr qsizetype kMaxScannedChunk = 1024 * 1024;
    /// A chunk read by the general JSON parser; one that does not parse, or
    /// has no choices, reads as empty.
    static ModelChunk parseChunk(const QByteArray &json);

private:
    void line(QByteArrayView line, ModelText &out);
    void event(QByteArrayView json, ModelText &out);

    QByteArray m_held;  // the unfinished line the last read ended with
    bool m_first = true;
    bool m_done = false;
    bool m_tooLong = false;
    QString m_finishReason;
};

}  // namespace quillbox

#endif
