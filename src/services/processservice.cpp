#include "services/processservice.h"

#include "args.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace quillbox {

ProcessService::ProcessService() : m_program(QCoreApplication::applicationFilePath()) {}

std::span<const ProcessService::Operation> ProcessService::operationTable()
{
    static const Operation table[] = {
        {"exit", &ProcessService::exitProgram},
        {"restart", &ProcessService::restartProgram},
    };
    return table;
}

void ProcessService::exitProgram(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const QJsonValue code = object.value("code");
    const int exitCode = code.isUndefined() || code.isNull() ? 0 : static_cast<int>(args.integer("code").value_or(0));
    if (args.failed())
        return respond(Result::failure(args.error()));
    respond(Result::success());
    QCoreApplication::exit(exitCode);
}

void ProcessService::restartProgram(const QJsonObject &, const Responder &respond)
{
    // The new process starts once this one has shut down, so that the two
    // never share the window's storage or the single-instance channel.
    if (!QFileInfo(m_program).isExecutable())
        return respond(Result::failure(QStringLiteral("无法重新启动程序：%1").arg(m_program)));
    m_restartAsked = true;
    respond(Result::success());
    QCoreApplication::exit(0);
}

void ProcessService::restartIfAsked()
{
    if (!m_restartAsked)
        return;
    // fork and exec by hand: the new process must not inherit this one's
    // descriptors (the web engine's sockets among them), which the library
    // call of this Qt version passes on.
    const QByteArray program = QFile::encodeName(m_program);
    QList<QByteArray> storage{program};
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        storage << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const long maxFd = sysconf(_SC_OPEN_MAX);
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        setsid();
#if defined(__GLIBC__)
        (void)maxFd;
        closefrom(3);
#else
        for (long fd = 3; fd < maxFd; ++fd)
            close(int(fd));
#endif
        // The new program starts once this one has gone (it is then no
        // longer the parent): the web engine lets go of its profile folder
        // and its sockets only as the process ends, and a new program
        // started beside it could find them still held. Ten seconds at most.
        for (int i = 0; i < 1000 && getppid() == self; ++i)
            usleep(10 * 1000);
        execv(program.constData(), argv.data());
        _exit(127);
    }
    if (child < 0)
        std::fprintf(stderr, "cannot restart %s\n", program.constData());
}

}  // namespace quillbox
