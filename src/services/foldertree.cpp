#include "services/foldertree.h"

#include "services/files.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillbox::files {

namespace {

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool goesInto(const Entry &entry, int level, const TreeLimits &limits)
{
    return entry.isDirectory && level < limits.depth && !limits.skipNames.contains(entry.name) &&
           !(limits.skipHidden && entry.name.startsWith(QLatin1Char('.')));
}

/// A folder's items as a folder listing reports them (links followed, so a
/// link to a folder is a folder and a broken link is neither), told apart by
/// the kind the directory itself records: only links and file systems that
/// record no kind cost a look at the item itself. Nothing when the folder
/// cannot be opened.
std::optional<QList<Entry>> quickList(const QString &path)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return std::nullopt;
    QList<Entry> entries;
    while (const dirent *item = ::readdir(dir)) {
        const char *name = item->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        Entry entry{QFile::decodeName(name)};
        if (item->d_type == DT_DIR || item->d_type == DT_REG) {
            entry.isDirectory = item->d_type == DT_DIR;
            entry.isFile = item->d_type == DT_REG;
        } else if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), name, &st, 0) == 0) {
                entry.isDirectory = S_ISDIR(st.st_mode);
                entry.isFile = S_ISREG(st.st_mode);
            }
        }
        entries.append(entry);
    }
    ::closedir(dir);
    return entries;
}

void addItems(QString &out, const QString &folder, const QList<Entry> &entries, int level, const TreeLimits &limits)
{
    for (const Entry &entry : entries) {
        std::optional<QList<Entry>> below;
        QString path;
        if (goesInto(entry, level, limits)) {
            path = joined(folder, entry.name);
            below = quickList(path);
        }
        out += below ? QLatin1Char('D') : entry.isDirectory ? QLatin1Char('d') : entry.isFile ? QLatin1Char('f') : QLatin1Char('o');
        out += entry.name;
        out += QLatin1Char('/');
        if (below) {
            addItems(out, path, *below, level + 1, limits);
            out += QLatin1Char('/');
        }
    }
}

}  // namespace

std::optional<QString> listFolderTree(const QString &root, const TreeLimits &limits, QString *error)
{
    const auto entries = listFolder(root, error);
    if (!entries)
        return std::nullopt;
    QString out;
    addItems(out, root, *entries, 0, limits);
    return out;
}

}  // namespace quillbox::files
