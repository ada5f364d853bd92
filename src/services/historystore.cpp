/*
 * Keeps each distinct text as a file named by its content and, per document, a JSON index that
 * points at those files. Recording reads the index, writes the text if it is new, folds or thins
 * snapshots, writes the index back, and only then deletes texts that no index names any more.
 * Reading unpacks a text and checks it against the hash it was asked for by. Index lists run
 * oldest first, and folding and thinning both depend on that. Documents can share a text, so
 * overlapping calls could delete one that another call is about to name.
 */
#include "services/historystore.h"

#include "services/files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace quillbox::history {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kBrotliQuality = 5;  // fast enough for a long chapter on every save
// Bounds the memory one packed file can take when unpacked; decompress gives up once its output
// has passed this.
constexpr size_t kMaxTextBytes = 256 * 1024 * 1024;

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray compress(const QByteArray &raw)
{
    // The buffer has Brotli's worst-case size, so text that does not shrink still fits. `size`
    // goes in as the room and comes out as the bytes written.
    QByteArray out(int(BrotliEncoderMaxCompressedSize(size_t(raw.size()))), Qt::Uninitialized);
    size_t size = size_t(out.size());
    if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, size_t(raw.size()),
                               reinterpret_cast<const uint8_t *>(raw.constData()), &size,
                               reinterpret_cast<uint8_t *>(out.data())))
        return {};
    out.truncate(qsizetype(size));
    return out;
}

std::optional<QByteArray> decompress(const QByteArray &packed)
{
    BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    QByteArray out;
    const uint8_t *next = reinterpret_cast<const uint8_t *>(packed.constData());
    size_t available = size_t(packed.size());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Starting from "needs more output" lets the first pass run. A file cut short ends with "needs
    // more input" and one past the limit still with "needs more output", so both fail the success
    // check below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && size_t(out.size()) <= kMaxTextBytes) {
        uint8_t buffer[65536];
        uint8_t *cursor = buffer;
        size_t room = sizeof buffer;
        result = BrotliDecoderDecompressStream(state, &available, &next, &room, &cursor, nullptr);
        out.append(reinterpret_cast<const char *>(buffer), qsizetype(cursor - buffer));
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return out;
}

Snapshot fromJson(const QJsonObject &o)
{
    // JSON numbers are doubles, exact up to 2^53, which millisecond times stay far below. A
    // missing field reads as 0, empty or false.
    return {qint64(o.value("time").toDouble()), qint64(o.value("since").toDouble()), o.value("hash").toString(),
            o.value("count").toInt(), o.value("kept").toBool()};
}

QJsonObject toJson(const Snapshot &s)
{
    return {{"time", double(s.time)}, {"since", double(s.since)}, {"hash", s.hash}, {"count", s.count},
            {"kept", s.kept}};
}

}  // namespace

QList<Snapshot> thinned(const QList<Snapshot> &snapshots, qint64 now, int thinAfterDays)
{
    // Widened before multiplying: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
    const qint64 limit = now - qint64(thinAfterDays) * kDayMs;
    QList<Snapshot> out;
    for (qsizetype i = 0; i < snapshots.size(); ++i) {
        const Snapshot &s = snapshots.at(i);
        // Only the next entry is compared, so the list must be sorted by time. Old saves at 9:00,
        // 12:00 and 18:00 of one day leave just the 18:00 one. The last entry has no successor and
        // always stays.
        if (s.time < limit && i + 1 < snapshots.size() && snapshots.at(i + 1).time < limit
            && QDateTime::fromMSecsSinceEpoch(s.time).date()
                   == QDateTime::fromMSecsSinceEpoch(snapshots.at(i + 1).time).date())
            continue;  // a newer one of the same old day stands for it
        out.append(s);
    }
    return out;
}

bool Store::isHash(const QString &text)
{
    static const QString digits = QStringLiteral("0123456789abcdef");
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) { return digits.contains(c); });
}

QString Store::indexPath(const QString &path) const
{
    return m_root + QStringLiteral("/docs/") + sha256(path.toUtf8()) + QStringLiteral(".json");
}

QString Store::objectPath(const QString &hash) const
{
    // A hash starting "ab12" lies in objects/ab/, which spreads the files over up to 256 folders.
    return m_root + QStringLiteral("/objects/") + hash.left(2) + u'/' + hash + QStringLiteral(".br");
}

std::optional<QList<Snapshot>> Store::list(const QString &path, QString *error) const
{
    const QString index = indexPath(path);
    // No index means no history yet, an empty list; nullopt is left for an index that cannot be
    // read or parsed, with `error` filled in.
    if (!QFileInfo::exists(index))
        return QList<Snapshot>();
    const std::optional<QString> text = files::readText(index, error);
    if (!text)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) {
        *error = QStringLiteral("历史记录已损坏：%1").arg(index);
        return std::nullopt;
    }
    QList<Snapshot> snapshots;
    for (const QJsonValue &v : doc.object().value("snapshots").toArray())
        snapshots.append(fromJson(v.toObject()));
    return snapshots;
}

std::optional<QString> Store::read(const QString &hash, QString *error) const
{
    QFile file(objectPath(hash));
    // The hash becomes part of a file path, so anything but 64 lowercase hex digits is turned down
    // before a file is opened.
    if (!isHash(hash) || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("找不到这个历史版本");
        return std::nullopt;
    }
    const std::optional<QByteArray> raw = decompress(file.readAll());
    if (!raw || sha256(*raw) != hash) {
        *error = QStringLiteral("历史版本已损坏");
        return std::nullopt;
    }
    return QString::fromUtf8(*raw);
}

std::optional<QString> Store::writeIndex(const QString &path, const QList<Snapshot> &snapshots)
{
    QJsonArray list;
    for (const Snapshot &s : snapshots)
        list.append(toJson(s));
    const QString index = indexPath(path);
    if (!QDir().mkpath(QFileInfo(index).absolutePath()))
        return QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(index).absolutePath());
    const QByteArray json = QJsonDocument(QJsonObject{{"path", path}, {"snapshots", list}}).toJson(QJsonDocument::Compact);
    return files::writeAtomically(index, json, files::WriteMode::CreateOrReplace);
}

std::optional<QString> Store::record(const QString &path, const QString &text, int count, qint64 now,
                                     const Limits &limits, bool kept)
{
    QString error;
    std::optional<QList<Snapshot>> snapshots = list(path, &error);
    if (!snapshots)
        return error;
    const QByteArray raw = text.toUtf8();
    const QString hash = sha256(raw);
    // Only the newest snapshot is compared: saving A, B, A gives three snapshots and two objects.
    // Saving the same text again can only raise the kept flag; the time and count stay.
    if (!snapshots->isEmpty() && snapshots->last().hash == hash) {
        if (!kept || snapshots->last().kept)
            return std::nullopt;  // already there
        snapshots->last().kept = true;
        return writeIndex(path, *snapshots);
    }

    // The object is written before the index that names it, so a failure here leaves the old index
    // valid.
    const QString object = objectPath(hash);
    if (!QFileInfo::exists(object)) {
        const QByteArray packed = compress(raw);
        if (packed.isEmpty() && !raw.isEmpty())
            return QStringLiteral("无法压缩历史版本");
        if (!QDir().mkpath(QFileInfo(object).absolutePath()))
            return QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(object).absolutePath());
        if (auto failed = files::writeAtomically(object, packed, files::WriteMode::CreateOrReplace))
            return failed;
    }

    QStringList dropped;
    Snapshot next{now, now, hash, count, kept};
    if (!snapshots->isEmpty()) {
        const Snapshot &last = snapshots->last();
        if (!kept && !last.kept && now - last.since < limits.minIntervalMs) {
            // Carrying the start over ends the interval on time. With a 5-minute interval, saves
            // at 0, 2, 4 and 6 minutes fold the first three into the one at 4, and the one at 6 is
            // added. Measured from the previous save, steady saving would fold forever.
            next.since = last.since;  // the newest save of the interval stands for it
            dropped.append(last.hash);
            snapshots->removeLast();
        }
    }
    snapshots->append(next);
    const QList<Snapshot> survivors = thinned(*snapshots, now, limits.thinAfterDays);
    QSet<QString> remaining;
    for (const Snapshot &s : survivors)
        remaining.insert(s.hash);
    for (const Snapshot &s : *snapshots)
        if (!remaining.contains(s.hash))
            dropped.append(s.hash);
    // Written before anything is deleted: the scan in dropUnreferenced must see the new index, and
    // a failed write must leave the old one with all its texts.
    if (auto failed = writeIndex(path, survivors))
        return failed;
    dropped.removeAll(hash);
    dropUnreferenced(dropped);
    return std::nullopt;
}

void Store::dropUnreferenced(const QStringList &hashes)
{
    if (hashes.isEmpty())
        return;
    // These are only candidates: another document, or an older snapshot of this one, may still use
    // the text. A hash found anywhere in an index's raw JSON counts as used.
    QSet<QString> unused(hashes.begin(), hashes.end());
    const QDir docs(m_root + QStringLiteral("/docs"));
    for (const QString &name : docs.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(docs.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return;  // cannot tell: keep every object
        const QByteArray json = f.readAll();
        for (auto it = unused.begin(); it != unused.end();)
            it = json.contains(it->toLatin1()) ? unused.erase(it) : std::next(it);
        if (unused.isEmpty())
            return;
    }
    for (const QString &hash : unused)
        QFile::remove(objectPath(hash));
}

std::optional<QString> Store::move(const QString &from, const QString &to)
{
    QString error;
    const std::optional<QList<Snapshot>> moving = list(from, &error);
    if (!moving)
        return error;
    if (moving->isEmpty())
        return std::nullopt;
    std::optional<QList<Snapshot>> there = list(to, &error);
    if (!there)
        return error;
    // A history already at the target (a file once there) is merged, by time.
    QList<Snapshot> merged = *there + *moving;
    // Restores the oldest-first order that record relies on to find the newest snapshot. Objects
    // stay where they are, being named by content and not by path.
    std::stable_sort(merged.begin(), merged.end(), [](const Snapshot &a, const Snapshot &b) { return a.time < b.time; });
    if (auto failed = writeIndex(to, merged))
        return failed;
    // Removed last, so a failed write to the target leaves the history under its old path.
    QFile::remove(indexPath(from));
    return std::nullopt;
}

}  // namespace quillbox::history
