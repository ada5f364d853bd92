/*
 * Runs a program to its end and collects its output under a time limit and an output limit.
 * runChild() spawns the child in its own process group, reads both pipes until they close and then
 * reaps it; every early exit after a successful spawn goes through killGroup(). Workers share one
 * locked set of live groups, which endAllChildren() uses to kill what is running and to refuse new
 * starts.
 */
#include "commands/childprocess.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace quillbox::commands {

namespace {

using Clock = std::chrono::steady_clock;

/// The children running now, by process group, so that quitting can end
/// them. Workers of the blocking pool add and remove their own.
struct RunningChildren {
    std::mutex lock;
    std::set<pid_t> groups;
    // Never reset: once quitting has begun, later runs end as StartFailed with ECANCELED.
    bool ending = false;
};

RunningChildren &runningChildren()
{
    static RunningChildren children;
    return children;
}

/// A pipe whose two ends close themselves.
struct Pipe {
    int read = -1;
    int write = -1;

    bool open()
    {
        int fds[2];
#if defined(Q_OS_LINUX)
        // Sets close-on-exec in the same step as creating the pipe, so a child spawned by another
        // thread cannot inherit an end. An inherited write end would keep the reader waiting for
        // an end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
#else
        if (::pipe(fds) != 0)
            return false;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
        read = fds[0];
        write = fds[1];
        return true;
    }
    static void closeEnd(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        // Marks the end as closed, so the destructor does not close a number that another thread
        // may have been given since.
        fd = -1;
    }
    ~Pipe()
    {
        closeEnd(read);
        closeEnd(write);
    }
};

/// Spawn attributes: a process group of its own, no blocked signals, and
/// SIGPIPE back to its default (an ignored disposition would be inherited).
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup(int outWrite, int errWrite)
    {
        posix_spawn_file_actions_init(&actions);
        // A child that reads its input gets end of file at once and does not hang.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The duplicate does not carry close-on-exec, so it survives into the program while the
        // original pipe ends close.
        posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);

        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Zero makes the child the leader of a new group whose id is its own pid; the kill calls
        // with a negative pid depend on this.
        posix_spawnattr_setpgroup(&attributes, 0);
        // An attribute set above takes effect only if its flag is given here.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK
                                                  | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

int exitCodeOf(int waitStatus)
{
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

/// Reaps the child; returns false when the deadline passed first.
bool reap(pid_t pid, int &exitCode, bool bounded, Clock::time_point deadline)
{
    for (;;) {
        int waitStatus = 0;
        // Without a limit this blocks until the child ends, so the deadline check below is never
        // reached. With one it returns 0 while the child runs, and the loop asks again every 5 ms.
        const pid_t done = ::waitpid(pid, &waitStatus, bounded ? WNOHANG : 0);
        if (done == pid) {
            exitCode = exitCodeOf(waitStatus);
            return true;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)  // ECHILD: someone else reaped it (SIGCHLD ignored)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void forget(pid_t pid)
{
    RunningChildren &children = runningChildren();
    const std::lock_guard<std::mutex> guard(children.lock);
    children.groups.erase(pid);
}

void killGroup(pid_t pid)
{
    // Taken off the list before the wait below frees the pid, which the system could then give to
    // an unrelated process.
    forget(pid);
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int waitStatus = 0;
    // Collects the killed child so that no zombie stays behind; a signal that interrupts the wait
    // only restarts it.
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void endAllChildren()
{
    RunningChildren &children = runningChildren();
    const std::lock_guard<std::mutex> guard(children.lock);
    // Does not wait for the children. Their workers see the pipes close and reap them, and such a
    // run normally ends as Exited with code -1.
    children.ending = true;
    for (const pid_t group : children.groups)
        ::kill(-group, SIGKILL);
}

ChildRun runChild(const QString &program, const QStringList &arguments,
                  std::chrono::milliseconds limit, qsizetype outputLimit)
{
    ChildRun run;
    // A limit of zero or less means no limit, and the deadline is then not consulted.
    const bool bounded = limit.count() > 0;
    const Clock::time_point deadline = Clock::now() + limit;

    Pipe out;
    Pipe err;
    if (!out.open() || !err.open()) {
        run.status = ChildRun::Status::StartFailed;
        run.startError = qt_error_string(errno);
        return run;
    }

    std::vector<std::string> storage;
    storage.push_back(program.toStdString());
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char *> argv;
    // Pointers are taken only once storage is complete, because a growing vector may move its
    // strings and leave them dangling.
    for (std::string &text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int spawnError = 0;
    {
        // Registered under the same lock that quitting takes, so no child
        // can start unseen after endAllChildren().
        RunningChildren &children = runningChildren();
        const std::lock_guard<std::mutex> guard(children.lock);
        if (children.ending) {
            spawnError = ECANCELED;
        } else {
            SpawnSetup setup(out.write, err.write);
            spawnError = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes,
                                        argv.data(), environ);
            if (spawnError == 0)
                children.groups.insert(pid);
        }
    }
    // The parent must drop its own write ends, or the pipes would never report end of file and the
    // loop below would not finish.
    Pipe::closeEnd(out.write);
    Pipe::closeEnd(err.write);
    if (spawnError != 0) {
        run.status = spawnError == ENOENT ? ChildRun::Status::NotFound
                                          : ChildRun::Status::StartFailed;
        run.startError = qt_error_string(spawnError);
        return run;
    }

    // Read both pipes until the child (and whatever it started) closes them.
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    QByteArray *sinks[2] = {&run.out, &run.err};
    int openPipes = 2;
    char buffer[65536];
    while (openPipes > 0) {
        int wait = -1;
        if (bounded) {
            // Rounded up, so that 0.3 ms left waits 1 ms and does not spin with a zero timeout.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                killGroup(pid);
                run.status = ChildRun::Status::TimedOut;
                return run;
            }
            // With 5000 ms left, poll() waits at most 1000 and the rest is worked out again; the
            // cap also keeps the value within int.
            wait = int(std::min<long long>(left.count(), 1000));
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) {
            killGroup(pid);
            run.status = ChildRun::Status::StartFailed;
            run.startError = qt_error_string(errno);
            return run;
        }
        // After a timeout or an interrupted poll() there is nothing to read, so the loop body is
        // skipped.
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                // The limit holds for each stream separately and may be reached exactly. With a
                // limit of 100000, a first read of 65536 is kept and a second of that size ends
                // the run, leaving the first in the result.
                if (sinks[i]->size() + got > outputLimit) {
                    killGroup(pid);
                    run.status = ChildRun::Status::TooMuchOutput;
                    return run;
                }
                sinks[i]->append(buffer, got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // poll() skips negative descriptors. The Pipe object still owns the real one and
                // closes it on return.
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }

    // Closed pipes do not prove that the child has ended, as it may close its output and run on,
    // so the deadline still applies here.
    if (!reap(pid, run.exitCode, bounded, deadline)) {
        killGroup(pid);
        run.status = ChildRun::Status::TimedOut;
        return run;
    }
    forget(pid);
    run.status = ChildRun::Status::Exited;
    return run;
}

}  // namespace quillbox::commands
