#include "services/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

/// Flushes a folder's entries to disk; the error number when that fails.
/// File systems that cannot sync a folder at all (EINVAL) have nothing more
/// to flush.
int syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err == EINVAL ? 0 : err;
}

QString folderSyncError(const QString &path, int err)
{
    return QStringLiteral("无法写入 %1：文件夹未能同步到磁盘（%2）")
        .arg(path, QString::fromLocal8Bit(std::strerror(err)));
}

/// Temp files of writes in progress: a short fixed name, so that a target
/// name of up to 255 bytes still fits, and held under an exclusive lock
/// until renamed, so that a later write can tell one left by a crash.
constexpr char kTempPrefix[] = ".quillbox-save-";
constexpr int kTempRandomLength = 8;

/// Creates a new temp file in `folder` with `perms` (before the mask),
/// locked; returns its descriptor and name, or -1 with errno set.
int createTemp(const QString &folder, mode_t perms, QByteArray *name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random(kTempRandomLength, Qt::Uninitialized);
        for (char &c : random)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        *name = native(folder) + '/' + kTempPrefix + random;
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perms);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        ::flock(fd, LOCK_EX);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

/// Removes temp files of ours in `folder` that no running write holds:
/// what a crash or a kill left behind.
void removeStaleTemps(const QString &folder)
{
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const std::size_t prefixLength = std::strlen(kTempPrefix);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kTempPrefix, prefixLength) != 0
            || std::strlen(entry->d_name) != prefixLength + kTempRandomLength
            || !std::all_of(entry->d_name + prefixLength, entry->d_name + prefixLength + kTempRandomLength,
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

/// A file the author marked read-only. The owner's own write bit decides for
/// a file of ours; root, whom the system lets write anything, is held to it
/// as well.
bool isReadOnly(const QByteArray &path, const struct stat &st)
{
    if (::access(path.constData(), W_OK) != 0)
        return true;
    return st.st_uid == ::geteuid() ? (st.st_mode & S_IWUSR) == 0 : (st.st_mode & 0222) == 0;
}

/// A folder in which no file may be made or replaced: not writable, or
/// marked read-only by its owner (root included, as for files above).
bool isReadOnlyFolder(const QByteArray &folder)
{
    struct stat st;
    if (::stat(folder.constData(), &st) != 0)
        return false;  // the write itself reports what is wrong
    return isReadOnly(folder, st);
}

/// In a folder with the sticky bit (like /tmp) only the owner of a file, or
/// of the folder, may rename over it.
bool stickyForbids(const QByteArray &folder, const struct stat &file)
{
    struct stat st;
    const uid_t me = ::geteuid();
    return me != 0 && ::stat(folder.constData(), &st) == 0 && (st.st_mode & S_ISVTX) && file.st_uid != me
        && st.st_uid != me;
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

    // A replaced file keeps its permissions, and a read-only one is not
    // replaced at all (a rename would succeed where a write may not). A new
    // file gets 0666 less the process's mask, applied by the system.
    struct stat existing;
    mode_t perms = 0666;
    const bool replacing = ::stat(native(target).constData(), &existing) == 0;
    if (replacing) {
        perms = existing.st_mode & 07777;
        if (mode == WriteMode::CreateOrReplace && isReadOnly(native(target), existing))
            return QStringLiteral("无法写入 %1：文件是只读的").arg(path);
    }
    if (isReadOnlyFolder(native(folder)))
        return QStringLiteral("无法写入 %1：所在的文件夹是只读的").arg(path);

    removeStaleTemps(folder);
    QByteArray temp;
    const int fd = createTemp(folder, perms, &temp);
    if (fd < 0)
        return systemError(QStringLiteral("无法写入"), path, errno);
    int err = 0;
    if ((replacing && ::fchmod(fd, perms) != 0) || !writeAll(fd, data.constData(), data.size())
        || ::fsync(fd) != 0)
        err = errno;
    if (err == 0) {
        if (mode == WriteMode::CreateOnly)
            err = placeNoReplace(temp, native(target), false);
        else if (::rename(temp.constData(), native(target).constData()) != 0)
            err = errno;
    }
    if (err != 0)
        ::unlink(temp.constData());
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        if (err == EEXIST)
            return QStringLiteral("文件已存在：%1").arg(path);
        return systemError(QStringLiteral("无法写入"), path, err);
    }
    if (const int syncErr = syncFolder(folder))
        return folderSyncError(path, syncErr);
    return std::nullopt;
}

bool mayReplace(const QString &path)
{
    const QString target = writeTarget(path);
    const QByteArray folder = native(QFileInfo(target).absolutePath());
    struct stat st;
    if (::stat(native(target).constData(), &st) == 0 && (isReadOnly(native(target), st) || stickyForbids(folder, st)))
        return false;
    return !isReadOnlyFolder(folder);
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
    if (const int syncErr = syncFolder(QFileInfo(to).absolutePath()))
        return folderSyncError(to, syncErr);
    return std::nullopt;
}

namespace {

/// The whole of a file, with the checks a document needs.
std::optional<QByteArray> readBytes(const QString &path, QString *error)
{
    // Opened without blocking and checked before reading: a FIFO or a
    // device named like a document would otherwise hold the worker for ever.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = systemError(QStringLiteral("无法读取"), path, errno);
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("无法读取 %1：不是普通文件").arg(path);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

QString notUtf8(const QString &path)
{
    return QStringLiteral("无法读取 %1：文件不是 UTF-8 编码的文本").arg(path);
}

bool inPrivateUse(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // The private use area of the first plane; the supplementary ones
        // come as surrogates of planes 15 and 16 (high surrogates DB80-DBFF).
        if ((u >= 0xE000 && u <= 0xF8FF) || (u >= 0xDB80 && u <= 0xDBFF))
            return true;
    }
    return false;
}

}  // namespace

std::optional<QString> readText(const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = readBytes(path, error);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*bytes);
    if (decoder.hasError()) {
        *error = notUtf8(path);
        return std::nullopt;
    }
    return text;
}

std::optional<Document> decodeDocument(const QByteArray &bytes)
{
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return Document{text, QStringLiteral("UTF-8")};
    }
    // Through ICU; a Qt built without it knows neither name, and the file is
    // refused as before.
    for (const char *name : {"GB18030", "Big5"}) {
        QStringDecoder legacy(name, QStringDecoder::Flag::Stateless);
        if (!legacy.isValid())
            continue;
        QString text = legacy(bytes);
        if (!legacy.hasError() && !inPrivateUse(text))
            return Document{text, QString::fromLatin1(name)};
    }
    return std::nullopt;
}

std::optional<Document> readDocument(const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = readBytes(path, error);
    if (!bytes)
        return std::nullopt;
    std::optional<Document> document = decodeDocument(*bytes);
    if (!document)
        *error = notUtf8(path);
    return document;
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

bool resolvesInside(const QString &path, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) {
        // Not there yet, or a link that leads nowhere: where a write would land.
        const QFileInfo target(writeTarget(path));
        const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
        if (parent.isEmpty())
            return false;
        resolved = parent + QLatin1Char('/') + target.fileName();
    }
    return resolved == root || resolved.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString outsideError(const QString &path)
{
    return QStringLiteral("%1 经由链接指向工作区以外，本程序不在那里读写").arg(path);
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
