#include "services/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbox::files {

namespace {

QString systemError(const QString &what, const QString &path, int err)
{
    return QStringLiteral("%1 %2：%3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

/// The file a write should land in: a symlink's final target, else the path.
QString writeTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
        const QString link = info.symLinkTarget();  // dangling: absolute form of the link text
        if (!link.isEmpty())
            return link;
    }
    return path;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Links or renames `from` onto `to` only when `to` does not exist.
int placeNoReplace(const QByteArray &from, const QByteArray &to, bool isDirectory)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#elif defined(__APPLE__)
    if (::renamex_np(from.constData(), to.constData(), RENAME_EXCL) == 0)
        return 0;
    if (errno != ENOTSUP)
        return errno;
#endif
    // Fallback for file systems without an exclusive rename: a hard link
    // fails atomically when the target exists. Folders cannot be linked.
    if (isDirectory) {
        struct stat st;
        if (::lstat(to.constData(), &st) == 0)
            return EEXIST;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

}  // namespace

std::optional<QString> writeAtomically(const QString &path, const QByteArray &data, WriteMode mode)
{
    const QString target = mode == WriteMode::CreateOrReplace ? writeTarget(path) : path;
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (info.isDir())
        return QStringLiteral("无法写入 %1：这是一个文件夹").arg(path);

    QByteArray tmpl = native(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return systemError(QStringLiteral("无法写入"), path, errno);

    struct stat existing;
    mode_t perms;
    if (::stat(native(target).constData(), &existing) == 0) {
        perms = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        perms = 0666 & ~mask;
    }
    int err = 0;
    if (::fchmod(fd, perms) != 0 || !writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0) {
        if (mode == WriteMode::CreateOnly)
            err = placeNoReplace(tmpl, native(target), false);
        else if (::rename(tmpl.constData(), native(target).constData()) != 0)
            err = errno;
    }
    if (err != 0) {
        ::unlink(tmpl.constData());
        if (err == EEXIST)
            return QStringLiteral("文件已存在：%1").arg(path);
        return systemError(QStringLiteral("无法写入"), path, err);
    }
    syncFolder(folder);
    return std::nullopt;
}

std::optional<QString> renameNoReplace(const QString &from, const QString &to)
{
    struct stat st;
    if (::lstat(native(from).constData(), &st) != 0)
        return systemError(QStringLiteral("无法移动"), from, errno);
    const int err = placeNoReplace(native(from), native(to), S_ISDIR(st.st_mode));
    if (err == EEXIST || err == ENOTEMPTY)
        return QStringLiteral("目标位置已有同名文件：%1").arg(to);
    if (err != 0)
        return systemError(QStringLiteral("无法移动"), from, err);
    syncFolder(QFileInfo(to).absolutePath());
    return std::nullopt;
}

std::optional<QString> readText(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("无法读取 %1：文件不是 UTF-8 编码的文本").arg(path);
        return std::nullopt;
    }
    return text;
}

std::optional<QList<Entry>> listFolder(const QString &path, QString *error)
{
    QDir dir(path);
    if (!QFileInfo(path).isDir()) {
        *error = QStringLiteral("无法列出 %1：不是文件夹或不存在").arg(path);
        return std::nullopt;
    }
    if (!QFileInfo(path).isReadable()) {
        *error = QStringLiteral("无法列出 %1：没有读取权限").arg(path);
        return std::nullopt;
    }
    QList<Entry> entries;
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::NoSort);
    for (const QFileInfo &info : infos)
        entries.append({info.fileName(), info.isFile(), info.isDir()});
    return entries;
}

std::optional<QString> makeFolder(const QString &path, bool recursive)
{
    if (recursive) {
        if (QDir().mkpath(path))
            return std::nullopt;
        return QStringLiteral("无法创建文件夹 %1").arg(path);
    }
    if (::mkdir(native(path).constData(), 0777) != 0)
        return systemError(QStringLiteral("无法创建文件夹"), path, errno);
    return std::nullopt;
}

std::optional<QString> removePath(const QString &path, bool recursive)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        if (recursive) {
            if (QDir(path).removeRecursively())
                return std::nullopt;
            return QStringLiteral("无法删除文件夹 %1").arg(path);
        }
        if (::rmdir(native(path).constData()) != 0)
            return systemError(QStringLiteral("无法删除"), path, errno);
        return std::nullopt;
    }
    if (::unlink(native(path).constData()) != 0)
        return systemError(QStringLiteral("无法删除"), path, errno);
    return std::nullopt;
}

}  // namespace quillbox::files
