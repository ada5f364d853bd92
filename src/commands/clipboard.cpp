/*
 * Finds the path of a file copied in a file manager by running the platform's clipboard tool as a
 * child process and reading its standard output. Success with an empty text means that no file was
 * found, while failure is kept for a tool that could not be started. Each path found passes
 * through clipboardPathFromText before it is handed back.
 */
#include "commands/clipboard.h"

#include "commands/childprocess.h"
#include "commands/unicodetext.h"

#include <QUrl>

namespace quillbox::commands {

namespace {

QString startFailure(const QString &reason)
{
    return QStringLiteral("读取剪贴板失败：") + reason;
}

/// A clipboard tool that never answers (a clipboard owner that hangs, a
/// stuck osascript) must not hold a worker for ever; its silence reads as
/// "no file".
constexpr std::chrono::milliseconds kClipboardToolLimit{5'000};

struct ClipboardTool {
    QString program;
    QStringList (*arguments)(const QString &mimeType);
};

QStringList waylandArguments(const QString &mimeType)
{
    return {QStringLiteral("--no-newline"), QStringLiteral("--type"), mimeType};
}

QStringList x11Arguments(const QString &mimeType)
{
    // Without "-selection clipboard" xclip reads the primary selection, which is the text last
    // marked.
    return {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
            QStringLiteral("-t"), mimeType};
}

/// The first local file among the lines of a target's text. Comment lines
/// and the leading "copy"/"cut" line of the GNOME target name no file.
QString firstLocalFile(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also removes the carriage return that ends each line of a text/uri-list.
        line = trimUnicode(line);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QUrl url = QUrl::fromEncoded(line.toUtf8());
        if (!url.isValid() || !url.isLocalFile())
            continue;
        // A file address names this machine by an empty host or by "localhost"; a path on another
        // host may mean nothing here.
        if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            continue;
        // Full decoding turns percent escapes into characters, so "a%20b" gives "a b".
        const QString path = url.path(QUrl::FullyDecoded);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

}  // namespace

QString clipboardPathFromText(const QString &text)
{
    QString path = trimUnicode(text);
    // The size is counted in UTF-8 bytes: "/" is one byte and stays, while "/home/a//" goes on and
    // becomes "/home/a".
    if (path.toUtf8().size() < 2)
        return path;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

Outcome readClipboardWithOsascript()
{
    // The script catches its own error and returns an empty string when the clipboard holds no
    // file reference, so that case arrives here as blank output and ends as a success.
    const ChildRun run = runChild(QStringLiteral("osascript"), {
        QStringLiteral("-e"), QStringLiteral("try"),
        QStringLiteral("-e"), QStringLiteral("POSIX path of (the clipboard as «class furl»)"),
        QStringLiteral("-e"), QStringLiteral("on error"),
        QStringLiteral("-e"), QStringLiteral("return \"\""),
        QStringLiteral("-e"), QStringLiteral("end try"),
    }, kClipboardToolLimit);
    if (run.status == ChildRun::Status::NotFound || run.status == ChildRun::Status::StartFailed)
        return Outcome::failure(startFailure(run.startError));
    // The exit status and standard error say nothing the path does not.
    return Outcome::success(clipboardPathFromText(decodeUtf8(run.out)));
}

Outcome readClipboardWithFileManagerTargets()
{
    QList<ClipboardTool> tools;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        tools << ClipboardTool{QStringLiteral("wl-paste"), waylandArguments};
    // xclip is added last in either case, so it is also the fallback under Wayland when wl-paste
    // cannot be started.
    tools << ClipboardTool{QStringLiteral("xclip"), x11Arguments};
    static const QStringList mimeTypes = {QStringLiteral("x-special/gnome-copied-files"),
                                          QStringLiteral("text/uri-list")};

    QString lastStartError;
    for (const ClipboardTool &tool : tools) {
        bool started = false;
        for (const QString &mimeType : mimeTypes) {
            const ChildRun run = runChild(tool.program, tool.arguments(mimeType), kClipboardToolLimit);
            if (run.status == ChildRun::Status::NotFound || run.status == ChildRun::Status::StartFailed) {
                lastStartError = tool.program + QStringLiteral(": ") + run.startError;
                // The second MIME type would need the same program, so the next tool is tried at
                // once.
                break;
            }
            started = true;
            const QString path = firstLocalFile(decodeUtf8(run.out));
            if (!path.isEmpty())
                return Outcome::success(clipboardPathFromText(path));
        }
        // A tool that started settles the answer, even when neither type named a local file.
        if (started)
            return Outcome::success(QString());
    }
    return Outcome::failure(startFailure(lastStartError));
}

Outcome readClipboardFilePath()
{
#if defined(Q_OS_MACOS)
    return readClipboardWithOsascript();
#else
    return readClipboardWithFileManagerTargets();
#endif
}

}  // namespace quillbox::commands
