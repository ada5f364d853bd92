#include "services/foldertree.h"

#include "services/files.h"

#include <QJsonObject>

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

QJsonArray itemsOf(const QString &folder, const QList<Entry> &entries, int level, const TreeLimits &limits)
{
    QJsonArray items;
    for (const Entry &entry : entries) {
        QJsonObject item{{"name", entry.name}, {"isFile", entry.isFile}, {"isDirectory", entry.isDirectory}};
        if (goesInto(entry, level, limits)) {
            const QString path = joined(folder, entry.name);
            QString unused;
            if (const auto below = listFolder(path, &unused))
                item.insert(QStringLiteral("items"), itemsOf(path, *below, level + 1, limits));
        }
        items.append(item);
    }
    return items;
}

}  // namespace

std::optional<QJsonArray> listFolderTree(const QString &root, const TreeLimits &limits, QString *error)
{
    const auto entries = listFolder(root, error);
    if (!entries)
        return std::nullopt;
    return itemsOf(root, *entries, 0, limits);
}

}  // namespace quillbox::files
