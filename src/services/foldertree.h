#ifndef QUILLBOX_SERVICES_FOLDERTREE_H
#define QUILLBOX_SERVICES_FOLDERTREE_H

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

/// A folder and the folders below it in one listing, as one text (a whole
/// workspace is thousands of items; a text is built, sent and read far
/// faster than as many JSON objects). Each item, in the order the folder
/// lists them, is a token ended by '/', which no name contains: a kind
/// letter and the name. 'f' a file, 'o' neither file nor folder, 'd' a folder
/// not listed (beyond the limits, or it cannot be listed), 'D' a listed
/// folder, whose items follow and are ended by an empty token. Links are
/// followed as a folder listing follows them; the depth bounds a loop of
/// them. Fails only when the root cannot be listed.
std::optional<QString> listFolderTree(const QString &root, const TreeLimits &limits, QString *error);

}  // namespace quillbox::files

#endif
