// read_clipboard_file_path: the macOS reading through a test osascript on the
// search path, and the Linux reading from a real X clipboard on Xvfb.
#include "commands/clipboard.h"
#include "test_lark_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable. It is passed to `posix_spawnp` below so
// that Xvfb gets the environment of the test.
extern char **environ;

using namespace quillbox::commands;
using quillbox::testing::ScopedEnv;
using quillbox::testing::u8;

namespace {


TEST(ClipboardOsascript, RunsTheFiveLineScriptAndTidiesThePath)
{
    QTemporaryDir caseDir;
    // The fixtures folder comes first on the search path so that its osascript is found before a
    // real one. The next variable tells it which folder holds the files of the current case.
    ScopedEnv path("PATH", quillbox::testing::pathWithFirst(quillbox::testing::fixturesDir()));
    ScopedEnv dir("OSASCRIPT_TEST_DIR", QFile::encodeName(caseDir.path()));

    struct Case {
        const char *name;
        QByteArray out;
        QString path;
    };
    // A lone character is left as it is, which is how "/" survives as the root. Longer output
    // loses its trailing slashes, so "//" ends up empty. Surrounding white space goes first: in "
    // \t/tmp/with  two spaces/ \r\n" the slash is last only once the space and line end after it
    // are gone.
    const std::vector<Case> cases = {
        {"a file comes back unchanged", "/Users/lin/写作/第一章.md\n", u8("/Users/lin/写作/第一章.md")},
        {"a folder loses its final slash", "/Users/lin/资料 夹/\n", u8("/Users/lin/资料 夹")},
        {"the disk root stays", "/\n", "/"},
        {"one one-byte character stays", "x", "x"},
        {"one two-byte character is tidied like any path", "\xc3\xa9/\n", u8("é")},
        {"only slashes become empty", "//\n", ""},
        {"many slashes become empty", "////", ""},
        {"every trailing slash goes", "/a/b///\n", "/a/b"},
        {"spaces inside are kept, outside trimmed", " \t/tmp/with  two spaces/ \r\n", "/tmp/with  two spaces"},
        {"no file on the clipboard", "\n", ""},
        {"invalid UTF-8 is replaced", "/tmp/\xff.md\n", u8("/tmp/\uFFFD.md")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folder keeps the output of one case from being read by the next.
        quillbox::testing::clearFolder(caseDir.path());
        quillbox::testing::writeFile(caseDir.filePath("out"), c.out);
        const Outcome outcome = readClipboardWithOsascript();
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.text, c.path);
    }

    const QList<QStringList> calls = quillbox::testing::recordedCalls(caseDir.filePath("calls"));
    ASSERT_FALSE(calls.isEmpty());
    // Each line of the script travels as its own `-e` argument. Its `on error` branch returns an
    // empty string, so a clipboard without a file gives just a line end, as in the "no file" case
    // above.
    EXPECT_EQ(calls.last(), (QStringList{"-e", "try", "-e", u8("POSIX path of (the clipboard as «class furl»)"),
                                         "-e", "on error", "-e", "return \"\"", "-e", "end try"}));

    // The script engine failing: its exit status and standard error are ignored.
    quillbox::testing::clearFolder(caseDir.path());
    quillbox::testing::writeFile(caseDir.filePath("err"), "execution error: -1700\n");
    quillbox::testing::writeFile(caseDir.filePath("code"), "1");
    // No `out` file was written after the clearing, so the empty text expected here can't be left
    // over from the last case.
    const Outcome failed = readClipboardWithOsascript();
    EXPECT_TRUE(failed.ok);
    EXPECT_EQ(failed.text, "");
}

TEST(ClipboardOsascript, AMissingScriptEngineRejects)
{
    // With an empty folder as the whole search path, the program can't be started at all. That is
    // a failure with a message, unlike a script that ran and exited with an error.
    QTemporaryDir empty;
    ScopedEnv path("PATH", QFile::encodeName(empty.path()));
    const Outcome outcome = readClipboardWithOsascript();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, u8("读取剪贴板失败：") + qt_error_string(ENOENT));
}

TEST(ClipboardLinux, MissingToolsReject)
{
    QTemporaryDir empty;
    ScopedEnv path("PATH", QFile::encodeName(empty.path()));
    // Without a Wayland display the reader turns to xclip, and the message names the tool that
    // could not be started.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const Outcome outcome = readClipboardWithFileManagerTargets();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, u8("读取剪贴板失败：xclip: ") + qt_error_string(ENOENT));
}

TEST(ClipboardLinux, WaylandReadsWithWlPaste)
{
    // A wl-paste that offers only text/uri-list, as a Wayland file manager may.
    QTemporaryDir bin;
    // The script logs its arguments beside itself. Its third argument is the type, as in
    // `--no-newline --type text/uri-list`, and any other type exits with 1. `%%` is printf's
    // escape for one percent sign, so the reader receives `%E8%8D%89` and has to decode it.
    quillbox::testing::writeFile(bin.filePath("wl-paste"),
                                 "#!/bin/sh\n"
                                 "printf '%s\\n' \"$*\" >>\"$(dirname \"$0\")/calls\"\n"
                                 "[ \"$3\" = text/uri-list ] || { echo 'No suitable type of content copied' >&2; exit 1; }\n"
                                 "printf 'file:///home/lin/%%E8%%8D%%89%%E7%%A8%%BF/\\r\\n'\n");
    QFile::setPermissions(bin.filePath("wl-paste"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The rest of the search path stays in place because the script itself calls `dirname`.
    ScopedEnv path("PATH", quillbox::testing::pathWithFirst(bin.path()));
    ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray("wayland-test"));

    const Outcome outcome = readClipboardWithFileManagerTargets();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text, u8("/home/lin/草稿"));
    // The log fixes the order of the attempts: the GNOME type first, then the URI list after the
    // first was refused.
    EXPECT_EQ(quillbox::testing::readFile(bin.filePath("calls")),
              "--no-newline --type x-special/gnome-copied-files\n--no-newline --type text/uri-list\n");
}

/// An X server of its own for the clipboard cases.
class XServer {
public:
    XServer()
    {
        // The loop tries display numbers 91 to 119 and skips those with a socket or a lock file.
        // It ends once `m_pid` is set.
        for (int display = 91; display < 120 && m_pid < 0; ++display) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
                || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            const std::string name = ":" + std::to_string(display);
            const char *argv[] = {"Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = -1;
            const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            // `posix_spawnp` returns an error number instead of setting errno. If Xvfb can't be
            // started, another display number won't help, so `m_pid` stays at -1 and `running()`
            // reports false.
            if (failed)
                return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            // The socket shows that the server is up. The wait is bounded at 400 steps of 50 ms,
            // about 20 seconds; after that the child is killed and reaped, and the next number is
            // tried.
            for (int i = 0; i < 400 && !QFileInfo::exists(socket); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!QFileInfo::exists(socket)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                continue;
            }
            m_pid = pid;
            m_display = QByteArray::fromStdString(name);
        }
    }
    ~XServer()
    {
        // The test for a positive pid matters, since `kill` with -1 would signal every process the
        // user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_pid > 0; }
    QByteArray display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

/// Puts `bytes` on the clipboard as `target`, the way a file manager offers it.
/// xclip keeps serving the selection in the background until another owner
/// takes it or the server ends.
bool putOnClipboard(const QString &folder, const char *target, const QByteArray &bytes)
{
    const QString file = folder + QStringLiteral("/clip");
    quillbox::testing::writeFile(file, bytes);
    // The path stands in single quotes, so `folder` must not contain one. The redirections keep
    // the background xclip from holding on to the test's own input and output.
    const std::string command = std::string("xclip -selection clipboard -t ") + target + " -i '"
        + file.toStdString() + "' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    // xclip goes to the background before it owns the selection; until it
    // does, the previous owner still answers. Wait for the new content.
    const std::string check = std::string("xclip -o -selection clipboard -t ") + target
        + " 2>/dev/null | cmp -s - '" + file.toStdString() + "'";
    // The exit status of the pipeline is that of `cmp`, which is 0 only when the bytes are equal.
    // A hundred tries with 20 ms between them give the new owner at least two seconds.
    for (int i = 0; i < 100; ++i) {
        if (std::system(check.c_str()) == 0)
            return true;
        usleep(20 * 1000);
    }
    return false;
}

TEST(ClipboardLinux, ReadsWhatAFileManagerPutOnTheXClipboard)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "needs Xvfb and xclip";
    XServer server;
    ASSERT_TRUE(server.running());
    // The commands started by `putOnClipboard` and the reader inherit this variable, so it must be
    // set before the first case for both to reach the same server.
    ScopedEnv display("DISPLAY", server.display());
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    QTemporaryDir scratch;

    struct Case {
        const char *name;
        const char *target;
        QByteArray bytes;
        QString path;
    };
    const std::vector<Case> cases = {
        {"a URI list with spaces and Chinese percent-encoded", "text/uri-list",
         "file:///tmp/%E8%8D%89%E7%A8%BF%20one.md\r\n", u8("/tmp/草稿 one.md")},
        {"the GNOME target, a copied folder", "x-special/gnome-copied-files",
         "copy\nfile:///home/lin/%E8%B5%84%E6%96%99/", u8("/home/lin/资料")},
        {"the GNOME target, cut, several files: the first", "x-special/gnome-copied-files",
         "cut\nfile:///srv/a.txt\nfile:///srv/b.txt", "/srv/a.txt"},
        {"comments and web addresses are passed over", "text/uri-list",
         "# from the file manager\r\nhttps://example.com/x\r\nfile://localhost/srv/c.md\r\n", "/srv/c.md"},
        {"the root", "text/uri-list", "file:///\r\n", "/"},
        {"a file on another host is no local file", "text/uri-list", "file://server/share/x\r\n", ""},
        {"plain text is no file", "UTF8_STRING", "/home/lin/not-a-file-reference", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(putOnClipboard(scratch.path(), c.target, c.bytes));
        // This goes through the general entry point, while the other Linux tests call the file
        // manager reader directly.
        const Outcome outcome = readClipboardFilePath();
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.text, c.path);
    }
}

TEST(ClipboardLinux, NoDisplayMeansNoFile)
{
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "needs xclip";
    // The display number lies far above those `XServer` tries. Here xclip starts but finds no
    // server, which counts as an empty clipboard and not as a failure, unlike a missing xclip.
    ScopedEnv display("DISPLAY", QByteArray(":1999"));
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const Outcome outcome = readClipboardWithFileManagerTargets();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text, "");
}

}  // namespace
