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
    QString packageOwner;  // the system package the executable belongs to, or ""
};

inline constexpr char kTreeMarker[] = ".quillbox-tree";

/// The tree of the program at `executablePath`. Which package owns it is
/// left empty: `packageOwnerOf` asks, when it matters.
InstallTree installTreeOf(const QString &executablePath);

/// The package of the system's package manager (dpkg) that installed
/// `file`, or "" (none, or no dpkg here). `adminDir` is dpkg's database
/// folder ("": the system's).
QString packageOwnerOf(const QString &file, const QString &adminDir = {});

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
