#ifndef QUILLBOX_SERVICES_FOLDERTREE_H
#define QUILLBOX_SERVICES_FOLDERTREE_H

#include <QJsonArray>
#include <QSet>
#include <QString>
#include <optional>

namespace quillbox::files {

/// Which folders a tree listing goes into. The page decides what it shows;
/// these only spare listing folders whose contents it would never look at.
struct TreeLimits {
    /// Folders are listed down to this level (the root is level 0).
    int depth = 0;
    /// Folders with these names are reported but not listed.
    QSet<QString> skipNames;
    /// Folders whose names start with a dot are reported but not listed.
    bool skipHidden = false;
};

/// A folder and the folders below it, in one listing: each item as a folder
/// listing reports it (`name`, `isFile`, `isDirectory`), and a folder that
/// was listed also carries its own items under `items`. A folder that cannot
/// be listed has no `items`. Links are followed as a folder listing would;
/// the depth bounds a loop of them. Fails only when the root cannot be listed.
std::optional<QJsonArray> listFolderTree(const QString &root, const TreeLimits &limits, QString *error);

}  // namespace quillbox::files

#endif
