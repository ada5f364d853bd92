#ifndef QUILLBOX_COMMANDS_CHILDPROCESS_H
#define QUILLBOX_COMMANDS_CHILDPROCESS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quillbox::commands {

/// How one run of a child program ended.
struct ChildRun {
    enum class Status {
        Exited,       ///< the child ran and ended; its output is captured
        NotFound,     ///< no program of that name on the search path
        StartFailed,  ///< found, or not searchable, but could not be started
        TimedOut,     ///< still running when the limit passed; it was killed
        TooMuchOutput,  ///< printed more than the output limit; it was killed
    };

    Status status = Status::Exited;
    QString startError;  ///< the system's description when the start failed
    int exitCode = -1;   ///< exit status, or -1 when the child was killed by a signal
    QByteArray out;      ///< everything the child wrote to its standard output
    QByteArray err;      ///< everything it wrote to its standard error
};

/// No time limit: wait until the child ends.
inline constexpr std::chrono::milliseconds kNoTimeLimit{0};

/// What a child may print on each of its two streams by default.
inline constexpr qsizetype kDefaultOutputLimit = 64 * 1024 * 1024;

/// Runs `program`, looked up by its bare name on the search path of this
/// process's environment, with `arguments` passed one by one (no shell).
/// The child inherits the environment and working folder, reads end of file
/// on its standard input, and runs in a process group of its own so that a
/// time-out can end it together with anything it started. A child that
/// prints more than `outputLimit` bytes on either stream is ended too.
/// Blocks the calling thread; meant for workers of the blocking pool.
ChildRun runChild(const QString &program, const QStringList &arguments,
                  std::chrono::milliseconds limit = kNoTimeLimit,
                  qsizetype outputLimit = kDefaultOutputLimit);

/// Ends every child still running, with whatever it started, and refuses to
/// start new ones: the application is quitting.
void endAllChildren();

}  // namespace quillbox::commands

#endif
