// libFuzzer target: a model's event stream as the HTTP service reads it.
// The first byte picks how the rest is cut into reads; the text and the end
// read that way must be those of the whole body read at once, and the
// messages cut from the text must keep it whole. Every `data:` line's
// payload (as UTF-8) that the chunk scanner reads must read the same with
// the general JSON parser.
#include "services/modelevents.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace {

struct Read {
    QStringList runs;
    bool done;
    bool finished;
    bool tooLong;
    QString finishReason;
};

Read readAll(QByteArrayView body, size_t step)
{
    quillbox::ModelEvents events;
    quillbox::ModelText all;
    for (qsizetype at = 0; at < body.size(); at += qsizetype(step)) {
        quillbox::ModelText batch;
        events.read(body.sliced(at, qMin(qsizetype(step), body.size() - at)), batch);
        const QStringList runs = batch.take();
        for (qsizetype i = 0; i < runs.size(); ++i)
            all.add(i % 2 == 1, runs.at(i));
    }
    return {all.take(), events.done(), events.finished(), events.tooLong(), events.finishReason()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 17;
    const QByteArrayView body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Read whole = readAll(body, body.size() + 1);
    const Read cut = readAll(body, step);
    if (whole.runs != cut.runs || whole.done != cut.done || whole.finished != cut.finished
        || whole.tooLong != cut.tooLong || whole.finishReason != cut.finishReason)
        __builtin_trap();

    const qsizetype units = 1 + data[0] % 7;
    quillbox::ModelText joined;
    for (const QStringList &message : quillbox::ModelText::cut(whole.runs, units)) {
        qsizetype length = 0;
        for (qsizetype i = 0; i < message.size(); ++i) {
            length += message.at(i).size();
            joined.add(i % 2 == 1, message.at(i));
        }
        if (length > qMax<qsizetype>(units, 2))
            __builtin_trap();
    }
    if (joined.take() != whole.runs)
        __builtin_trap();

    for (QByteArrayView rest = body; !rest.isEmpty();) {
        const qsizetype newline = rest.indexOf('\n');
        QByteArrayView line = newline < 0 ? rest : rest.first(newline);
        rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
        if (!line.startsWith("data:"))
            continue;
        const QByteArray payload = line.sliced(5).toByteArray().trimmed();
        if (QString::fromUtf8(payload).toUtf8() != payload)
            continue;  // the reader hands the scanner UTF-8 only
        const std::optional<quillbox::ModelChunk> scanned = quillbox::ModelEvents::scanChunk(payload);
        if (scanned && *scanned != quillbox::ModelEvents::parseChunk(payload))
            __builtin_trap();
    }
    return 0;
}
