#ifndef QUILLBOX_SERVICES_UPDATERINSTALL_H
#define QUILLBOX_SERVICES_UPDATERINSTALL_H

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillbox {

/// The installed tree a running program belongs to, and where its
/// executable sits inside it. On macOS the tree is the `.app` bundle; on
/// Linux it is the folder holding the executable, marked by the file
/// `kTreeMarker` that `make install` writes (so that a program run from
/// elsewhere, a build folder or /usr/bin, never has that folder replaced).
struct InstallTree {
    QString root;        // absolute path of the tree
    QString executable;  // the executable's path relative to `root`
};

inline constexpr char kTreeMarker[] = ".quillbox-tree";

/// The tree of the program at `executablePath`.
InstallTree installTreeOf(const QString &executablePath);

/// Replaces the tree with the one inside `package` (a .tar.gz holding one
/// folder named like the tree): unpacks it beside the tree, checks it,
/// then swaps the two folders in one rename and removes the old one. Until
/// the swap nothing of the installed tree changes; any failure leaves it as
/// it was. Returns the reason it failed, or nothing.
std::optional<QString> installPackage(const QByteArray &package, const InstallTree &tree);

/// Exchanges two paths atomically (platform file): 0 or an errno value.
int swapPaths(const QByteArray &a, const QByteArray &b);

}  // namespace quillbox

#endif
