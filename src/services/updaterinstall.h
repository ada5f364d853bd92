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
    QString root;          // absolute path of the tree
    QString executable;    // the executable's path relative to `root`
    QString packageOwner;  // the system package whose file the executable is, or ""
};

inline constexpr char kTreeMarker[] = ".quillbox-tree";

/// Where dpkg lists the files of each installed package ("<name>.list",
/// "<name>:<arch>.list").
inline constexpr char kPackageDatabase[] = "/var/lib/dpkg/info";

/// The tree of the program at `executablePath`, and the package of the
/// system's package manager it belongs to, if any (looked up in
/// `packageDatabase`).
InstallTree installTreeOf(const QString &executablePath, const QString &packageDatabase = QLatin1String(kPackageDatabase));

/// What the author reads when a newer version is out but the package
/// manager owns the installed program.
QString packageManagedMessage(const QString &version, const QString &package);

/// Exchanges two paths atomically (platform file): 0 or an errno value.
int swapPaths(const QByteArray &a, const QByteArray &b);

/// The renames an install makes: 0 or an errno value. Tests put failing
/// ones in.
struct TreeMoves {
    int (*exchange)(const QByteArray &a, const QByteArray &b) = swapPaths;
    int (*move)(const QByteArray &from, const QByteArray &to) = nullptr;  // nullptr: rename(2)
};

/// Replaces the tree with the one inside `package` (a .tar.gz holding one
/// folder named like the tree): unpacks it beside the tree, checks it,
/// then swaps the two folders in one rename and removes the old one. Until
/// the swap nothing of the installed tree changes; any failure leaves it as
/// it was, or, when even putting it back fails, says where it now is and
/// keeps it there. Returns the reason it failed, or nothing.
std::optional<QString> installPackage(const QByteArray &package, const InstallTree &tree, const TreeMoves &moves = {});

}  // namespace quillbox

#endif
