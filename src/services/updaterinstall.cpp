/*
 * Replaces an installed program tree with the one in a downloaded package, and works out
 * beforehand which tree that is and whether dpkg owns it. installPackage unpacks into a staging
 * folder next to the tree, checks the result, and only then exchanges the two folders, falling
 * back to plain renames where an exchange is not possible. A Cleanup object removes the staging
 * folder on every return path. The functions block while tar or dpkg-query runs, and report
 * failure as text for the user.
 */
#include "services/updaterinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillbox {

namespace {

constexpr int kTarTimeoutMs = 5 * 60 * 1000;
constexpr int kQueryTimeoutMs = 30 * 1000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// The message for a folder the program may not write to. The page shows
/// its own text for it, with the download page.
QString notWritable(const QString &folder, int error)
{
    return QStringLiteral("无法写入 %1（permission denied：%2）").arg(folder, systemError(error));
}

bool deniedError(int error)
{
    // A read-only file system counts as denied too: in all three cases the user cannot write
    // there, and gets the notWritable text.
    return error == EACCES || error == EPERM || error == EROFS;
}

/// A fresh folder beside the tree, on the same file system so that the
/// final rename needs no copy.
std::optional<QString> makeStaging(const QString &parent, QString *error)
{
    // mkdtemp replaces the six X characters inside this buffer, so after the call `pattern` holds
    // the name of the folder it created.
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/.quillbox-update-XXXXXX"));
    if (!mkdtemp(pattern.data())) {
        // Saved at once, since the calls that build the message may change errno.
        const int e = errno;
        *error = deniedError(e) ? notWritable(parent, e)
                                : QStringLiteral("无法在 %1 中准备更新：%2").arg(parent, systemError(e));
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

// Returns the reason for a failure and nothing on success, the reverse of makeStaging, where an
// empty optional means failure.
std::optional<QString> unpack(const QByteArray &package, const QString &staging)
{
    const QString archive = staging + QStringLiteral("/package.tar.gz");
    QFile file(archive);
    // The flush makes a full disk show up here, as a failed write, rather than later as a damaged
    // archive that tar rejects.
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.flush()) {
        const QString why = file.errorString();
        return QStringLiteral("无法写出更新包：%1").arg(why);
    }
    file.close();
    const QString into = staging + QStringLiteral("/unpacked");
    QDir().mkpath(into);
    QProcess tar;
    tar.setProcessChannelMode(QProcess::MergedChannels);
    // Run as root, tar would give the files the owners recorded in the archive; --no-same-owner
    // leaves them with the user who runs the update.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-x"), QStringLiteral("-z"), QStringLiteral("--no-same-owner"),
                                      QStringLiteral("-f"), archive, QStringLiteral("-C"), into});
    // On a timeout tar may still be running; the QProcess destructor kills it when this function
    // returns.
    const bool finished = tar.waitForStarted() && tar.waitForFinished(kTarTimeoutMs);
    // Removed before the outcome is looked at, so the archive goes whether tar succeeded or not.
    QFile::remove(archive);
    if (!finished || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(tar.readAll()).trimmed();
        // A tar that never started has printed nothing, so the message then comes from QProcess.
        return QStringLiteral("无法解开更新包：%1").arg(output.isEmpty() ? tar.errorString() : output);
    }
    return std::nullopt;
}

}  // namespace

namespace {

int renamePath(const QByteArray &from, const QByteArray &to)
{
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

}  // namespace

// "/Applications/Quillbox.app/Contents/MacOS/quillbox" gives the root "/Applications/Quillbox.app"
// and the executable "Contents/MacOS/quillbox"; "/opt/quillbox/quillbox" gives "/opt/quillbox" and
// "quillbox". A folder that ends in Contents/MacOS without a ".app" above it is treated like the
// second case.
InstallTree installTreeOf(const QString &executablePath)
{
    const QFileInfo exe(executablePath);
    const QString folder = exe.absolutePath();
    const QLatin1String inBundle("/Contents/MacOS");
    if (folder.endsWith(inBundle)) {
        const QString bundle = folder.chopped(inBundle.size());
        if (bundle.endsWith(QLatin1String(".app")))
            return {bundle, QStringLiteral("Contents/MacOS/") + exe.fileName(), {}};
    }
    return {folder, exe.fileName(), {}};
}

QString packageOwnerOf(const QString &file, const QString &adminDir)
{
    // dpkg-query answers "package[:arch][, other]: path" for a file a
    // package installed; a diversion line starts with "diversion by".
    QStringList args;
    if (!adminDir.isEmpty())
        args << QStringLiteral("--admindir=") + adminDir;
    args << QStringLiteral("-S") << QFileInfo(file).absoluteFilePath();
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(QStringLiteral("dpkg-query"), args);
    // A missing dpkg-query, a timeout and a non-zero exit all read as "no owner".
    if (!query.waitForStarted() || !query.waitForFinished(kQueryTimeoutMs) || query.exitStatus() != QProcess::NormalExit
        || query.exitCode() != 0)
        return {};
    const QString wanted = QStringLiteral(": ") + QFileInfo(file).absoluteFilePath();
    for (const QString &line : QString::fromLocal8Bit(query.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.endsWith(wanted) || line.startsWith(QLatin1String("diversion by")))
            continue;
        // With "quillbox:amd64: /opt/quillbox/quillbox", cutting the wanted tail leaves
        // "quillbox:amd64", and cutting at the colon leaves "quillbox". Of several owners, as in
        // "one, two: /path", the first is returned.
        return line.chopped(wanted.size()).section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    }
    return {};
}

QString packageManagedMessage(const QString &version, const QString &package)
{
    const QString out = version.isEmpty() ? QStringLiteral("有新版本发布了。") : QStringLiteral("新版本 %1 已发布。").arg(version);
    return out + QStringLiteral("本程序由系统的软件包管理器安装（软件包 %1），不会自行覆盖它的文件；"
                                "请通过软件包管理器更新，例如：sudo apt update && sudo apt upgrade")
                     .arg(package);
}

std::optional<QString> installPackage(const QByteArray &package, const InstallTree &tree, const TreeMoves &moves)
{
    // Tested before anything is written. The owner is not looked up here: the caller must have
    // filled it in.
    if (!tree.packageOwner.isEmpty())
        return packageManagedMessage({}, tree.packageOwner);
    const auto move = moves.move ? moves.move : renamePath;
    const QFileInfo rootInfo(tree.root);
    // The renames change entries of this folder, so it is the parent, not only the tree, that must
    // be writable.
    const QString parent = rootInfo.absolutePath();
    const QString name = rootInfo.fileName();
    QString error;
    const std::optional<QString> staging = makeStaging(parent, &error);
    if (!staging)
        return error;
    // Whatever happens below, the staging folder goes; after the swap it
    // holds the old tree. The one exception: the installed tree could not
    // be put back and lies there.
    struct Cleanup {
        QString path;
        QString keep;  // a folder inside `path` that must stay
        ~Cleanup()
        {
            if (keep.isEmpty()) {
                QDir(path).removeRecursively();
                return;
            }
            for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (entry.absoluteFilePath() == keep)
                    continue;
                // A link to a folder also reports isDir; removing it recursively would empty the
                // folder it points to, so the link itself is deleted as a file.
                if (entry.isDir() && !entry.isSymLink())
                    QDir(entry.absoluteFilePath()).removeRecursively();
                else
                    QFile::remove(entry.absoluteFilePath());
            }
        }
    } cleanup{*staging, {}};

    // Bundles are recognised by their name and need no marker file, neither here nor in the new
    // tree.
    const bool bundle = name.endsWith(QLatin1String(".app"));
    if (!bundle && !QFileInfo::exists(tree.root + QLatin1Char('/') + QLatin1String(kTreeMarker)))
        return QStringLiteral("此程序不是以可更新的方式安装的（%1 中没有 %2），请手动安装新版本")
            .arg(tree.root, QLatin1String(kTreeMarker));
    if (const std::optional<QString> failed = unpack(package, *staging))
        return failed;

    // The folder in the archive must carry the installed folder's name: for "/opt/quillbox" this
    // is "unpacked/quillbox", and any other name ends in the message below.
    const QString fresh = *staging + QStringLiteral("/unpacked/") + name;
    const QFileInfo entry(fresh + QLatin1Char('/') + tree.executable);
    if (!QFileInfo(fresh).isDir() || !entry.isFile() || !entry.isExecutable())
        return QStringLiteral("更新包中没有 %1/%2").arg(name, tree.executable);
    // Without the marker in the new tree, the next update would be refused by the check above.
    if (!bundle && !QFileInfo::exists(fresh + QLatin1Char('/') + QLatin1String(kTreeMarker)))
        return QStringLiteral("更新包中没有 %1").arg(QLatin1String(kTreeMarker));

    const QByteArray from = QFile::encodeName(fresh), to = QFile::encodeName(tree.root);
    // After a successful exchange the old tree lies at `fresh`, inside the staging folder, and
    // Cleanup deletes it with the rest.
    if (const int e = moves.exchange(from, to)) {
        // The plain renames need the same write access, so there is no point in trying them after
        // a denial.
        if (deniedError(e))
            return notWritable(parent, e);
        // No atomic exchange on this file system: move the old tree aside,
        // put the new one in its place, and put the old one back on failure.
        const QString asidePath = *staging + QStringLiteral("/previous");
        const QByteArray aside = QFile::encodeName(asidePath);
        // From here until the next move succeeds nothing lies at the root path, which is why the
        // atomic exchange is tried first.
        if (const int e2 = move(to, aside)) {
            return deniedError(e2) ? notWritable(parent, e2)
                                   : QStringLiteral("无法移开已安装的程序：%1").arg(systemError(e2));
        }
        if (const int e3 = move(from, to)) {
            if (const int e4 = move(aside, to)) {
                // The installed program now lies only in the staging
                // folder: it stays there, and the author learns where.
                cleanup.keep = asidePath;
                return QStringLiteral("无法把新版本放到位：%1；原来的程序也无法移回（%2），它现在在 %3")
                    .arg(systemError(e3), systemError(e4), asidePath);
            }
            return QStringLiteral("无法把新版本放到位：%1").arg(systemError(e3));
        }
    }
    return std::nullopt;
}

}  // namespace quillbox
