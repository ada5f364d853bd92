// Saving on real files: what is refused, temp names and permissions, what a
// crash leaves behind, and saves killed at random moments.
#include "services/files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quillbox;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QStringList hiddenEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(Saving, RefusesReadOnlyFilesAndKeepsThemWhole)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        mode_t mode;
        bool refused;
    };
    // Should fail: a file without write permission is never replaced, even
    // where the rename would succeed (the folder is writable; root ignores modes).
    const Case cases[] = {{"read-only", 0444, true}, {"owner read-only", 0464, true},
                          {"no permission at all", 0000, true}, {"writable", 0644, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8("只读 %1.md").arg(c.name));
        ASSERT_FALSE(files::writeAtomically(path, "旧", files::WriteMode::CreateOnly));
        ::chmod(QFile::encodeName(path).constData(), c.mode);
        const std::optional<QString> error = files::writeAtomically(path, "新", files::WriteMode::CreateOrReplace);
        EXPECT_EQ(error.has_value(), c.refused);
        if (c.refused && error) {
            EXPECT_TRUE(error->contains(QString::fromUtf8("文件是只读的"))) << error->toStdString();
            ::chmod(QFile::encodeName(path).constData(), 0644);
            EXPECT_EQ(readAll(path), "旧");
        }
    }
    EXPECT_TRUE(hiddenEntries(dir.path()).isEmpty());
}

TEST(Saving, WhatMayBeReplacedIsWhatAWriteAccepts)
{
    // Should fail: a writable file in a read-only folder was reported
    // writable, and the temp file and rename of the save then failed (or, for
    // root, went ahead in a folder its owner had locked).
    struct Case {
        const char *name;
        mode_t file;
        mode_t folder;
        bool mayReplace;
    };
    const Case cases[] = {{"writable", 0644, 0755, true},
                          {"read-only file", 0444, 0755, false},
                          {"read-only folder", 0644, 0555, false},
                          {"both read-only", 0444, 0555, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QString::fromUtf8("文件夹"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QString::fromUtf8("/文档.md");
        const QString link = dir.filePath(QString::fromUtf8("链接.md"));
        ASSERT_FALSE(files::writeAtomically(path, "旧", files::WriteMode::CreateOnly));
        ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        ::chmod(QFile::encodeName(path).constData(), c.file);
        ::chmod(QFile::encodeName(folder).constData(), c.folder);
        EXPECT_EQ(files::mayReplace(path), c.mayReplace);
        // A link is judged by the file and folder it leads to, as it is saved.
        EXPECT_EQ(files::mayReplace(link), c.mayReplace);
        const std::optional<QString> error = files::writeAtomically(path, "新", files::WriteMode::CreateOrReplace);
        EXPECT_EQ(!error.has_value(), c.mayReplace) << (error ? error->toStdString() : "");
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        EXPECT_EQ(readAll(path), c.mayReplace ? "新" : "旧");
        EXPECT_TRUE(hiddenEntries(folder).isEmpty());
    }
}

TEST(Saving, LongNamesSaveAndNewFilesFollowTheMask)
{
    QTemporaryDir dir;
    // 85 Chinese characters are 255 bytes, the longest name a folder takes.
    const QString names[] = {QString(85, QChar(0x7AE0)), QString(81, QChar(0x7AE0)) + ".md",
                             QString(251, 'a') + ".md"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString path = dir.filePath(name);
        EXPECT_FALSE(files::writeAtomically(path, "正文", files::WriteMode::CreateOrReplace));
        EXPECT_FALSE(files::writeAtomically(path, "正文二", files::WriteMode::CreateOrReplace));
        EXPECT_EQ(readAll(path), "正文二");
    }

    // The mask is the process's own, read by the system and never changed.
    const mode_t before = ::umask(027);
    ASSERT_FALSE(files::writeAtomically(dir.filePath("new.md"), "x", files::WriteMode::CreateOnly));
    ASSERT_FALSE(files::writeAtomically(dir.filePath("new2.md"), "x", files::WriteMode::CreateOrReplace));
    const mode_t after = ::umask(before);
    EXPECT_EQ(after, mode_t(027));
    EXPECT_EQ(modeOf(dir.filePath("new.md")), mode_t(0640));
    EXPECT_EQ(modeOf(dir.filePath("new2.md")), mode_t(0640));
    EXPECT_TRUE(hiddenEntries(dir.path()).isEmpty());
}

TEST(Saving, RemovesTempFilesACrashLeftButNotOnesInUse)
{
    QTemporaryDir dir;
    const auto makeTemp = [&](const char *name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("half a save");
        return path;
    };
    const QString stale = makeTemp(".quillbox-save-Ab3dE5gH");
    const QString inUse = makeTemp(".quillbox-save-Zz9yY8xX");
    const QString notOurs = makeTemp(".quillbox-save-notes.md");
    const QString userFile = makeTemp(".hidden.md");
    // A write still running holds its temp file locked.
    const int held = ::open(QFile::encodeName(inUse).constData(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_FALSE(files::writeAtomically(dir.filePath("章.md"), "x", files::WriteMode::CreateOrReplace));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(inUse));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    EXPECT_TRUE(QFileInfo::exists(userFile));
    ::close(held);
}

TEST(Saving, RefusesToReadWhatIsNotAFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("管道.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QString error;
    // Should fail at once rather than wait for a writer that never comes.
    EXPECT_FALSE(files::readText(fifo, &error).has_value());
    EXPECT_TRUE(error.contains(QString::fromUtf8("不是普通文件"))) << error.toStdString();
    EXPECT_FALSE(files::readText(dir.path(), &error).has_value());
}

// A save killed at any moment leaves the old text or the new, whole. The
// child saves two 1 MB versions in turn until it is killed; the file is read
// after each kill. QUILLBOX_KILL_ROUNDS sets the rounds (tools/kill-loop.sh
// runs 1,000) and QUILLBOX_KILL_DIR the folder (default: a temp folder).
TEST(Saving, KilledSavesLeaveTheOldOrTheNewText)
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("QUILLBOX_KILL_ROUNDS", &ok);
    const int total = ok && rounds > 0 ? rounds : 20;
    QTemporaryDir dir(qEnvironmentVariableIsSet("QUILLBOX_KILL_DIR")
                          ? qEnvironmentVariable("QUILLBOX_KILL_DIR") + "/kill-loop-XXXXXX"
                          : QDir::tempPath() + "/kill-loop-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("长文.md");
    QByteArray older, newer;
    while (older.size() < 1024 * 1024)
        older += QString::fromUtf8("第一稿的一句话，").toUtf8();
    while (newer.size() < 1024 * 1024 + 4096)
        newer += QString::fromUtf8("改过的第二稿。").toUtf8();

    // One save's duration, so that the kills fall across whole saves.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(files::writeAtomically(path, older, files::WriteMode::CreateOrReplace));
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const int window = int(std::max<qint64>(2000, oneSave.count() * 3));

    int old = 0, fresh = 0, empty = 0, truncated = 0, withNul = 0, other = 0;
    for (int round = 0; round < total; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                files::writeAtomically(path, i % 2 ? older : newer, files::WriteMode::CreateOrReplace);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(window)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const QByteArray now = readAll(path);
        if (now == older)
            ++old;
        else if (now == newer)
            ++fresh;
        else if (now.isEmpty())
            ++empty;
        else if (now.contains('\0'))
            ++withNul;
        else if (older.startsWith(now) || newer.startsWith(now))
            ++truncated;
        else
            ++other;
    }
    std::printf("kill loop: %d kills during saves of a 1 MB document: old %d, new %d, empty %d, "
                "truncated %d, NUL bytes %d, other %d\n",
                total, old, fresh, empty, truncated, withNul, other);
    EXPECT_EQ(old + fresh, total);
    // What the kills left behind goes with the next save in that folder.
    ASSERT_FALSE(files::writeAtomically(path, older, files::WriteMode::CreateOrReplace));
    EXPECT_EQ(hiddenEntries(dir.path()), QStringList());
}
