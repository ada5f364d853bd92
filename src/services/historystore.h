#ifndef QUILLBOX_SERVICES_HISTORYSTORE_H
#define QUILLBOX_SERVICES_HISTORYSTORE_H

#include <QList>
#include <QString>
#include <optional>

namespace quillbox::history {

/// One kept version of a document.
struct Snapshot {
    qint64 time = 0;   ///< when it was saved, ms since the epoch
    qint64 since = 0;  ///< start of the interval it stands for
    QString hash;      ///< SHA-256 of its UTF-8 text, the name of its object
    int count = 0;     ///< its 字数, as the page counted it
    bool kept = false; ///< the last version before an overwrite: never merged away
};

struct Limits {
    qint64 minIntervalMs = 5 * 60 * 1000;  ///< at most one snapshot per document per interval
    int thinAfterDays = 30;                 ///< older snapshots are thinned to one a day
};

/// Draft history in the app's data folder, never in the workspace. Texts are
/// stored once each, Brotli-compressed and named by their hash (objects/);
/// each document has an index of its snapshots named by the hash of its
/// path (docs/). Every file is written crash-safe. Not thread-safe: the
/// service runs one request at a time.
class Store {
public:
    explicit Store(const QString &root) : m_root(root) {}

    /// Records a saved text. Within an interval the newest save replaces
    /// the one before it, unless that one is kept; a kept text is kept even
    /// when it was saved a moment ago. Returns an error text, or nothing.
    std::optional<QString> record(const QString &path, const QString &text, int count, qint64 now,
                                  const Limits &limits, bool kept);
    /// A document's snapshots, oldest first (none when it has no history).
    std::optional<QList<Snapshot>> list(const QString &path, QString *error) const;
    /// A snapshot's text.
    std::optional<QString> read(const QString &hash, QString *error) const;
    /// The document moved or was renamed: its history goes with it.
    std::optional<QString> move(const QString &from, const QString &to);

    static bool isHash(const QString &text);

private:
    QString indexPath(const QString &path) const;
    QString objectPath(const QString &hash) const;
    std::optional<QString> writeIndex(const QString &path, const QList<Snapshot> &snapshots);
    void dropUnreferenced(const QStringList &hashes);

    QString m_root;
};

/// Which snapshots survive thinning: those older than the limit are cut to
/// the newest of each local day (kept ones too, so the history stays small).
QList<Snapshot> thinned(const QList<Snapshot> &snapshots, qint64 now, int thinAfterDays);

}  // namespace quillbox::history

#endif
