/*
 * Runs the page's commands in two ways. The document, folder and clipboard reads go through
 * runBlocking, which does the work on a thread pool and brings the outcome back through a future
 * watcher. The badge, close and quit commands call the supplied shell actions directly and answer
 * before returning. Where a command takes arguments, they are checked first, and a bad one is
 * answered as a failure without starting anything.
 */
#include "services/commandservice.h"

#include "args.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace quillbox {

namespace {

/// A failed worker: what the worker said, or that it was cut short.
QString failureText(const std::exception_ptr &error)
{
    // An exception_ptr cannot be inspected directly, so it is thrown again and sorted by type.
    // Anything not derived from std::exception has no text to offer and gets a fixed message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("任务异常终止");
    }
}

}  // namespace

CommandService::CommandService(ShellActions actions, QThreadPool *blockingPool)
    : m_actions(std::move(actions)), m_pool(blockingPool)
{
}

std::span<const CommandService::Operation> CommandService::operationTable()
{
    static const Operation table[] = {
        {"read_lark_doc", &CommandService::readLarkDoc},
        {"read_lark_folder", &CommandService::readLarkFolder},
        {"read_clipboard_file_path", &CommandService::readClipboardFilePath},
        {"set_update_badge", &CommandService::setUpdateBadge},
        {"close_main_window", &CommandService::closeMainWindow},
        {"force_quit", &CommandService::forceQuit},
    };
    return table;
}

QString CommandService::unknownOperationError(const QString &op) const
{
    return QStringLiteral("未知的命令：%1").arg(op);
}

void CommandService::readLarkDoc(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> url = args.string("url");
    if (args.failed())
        return respond(Result::failure(args.error()));
    // The optional may be dereferenced only because failed() was checked above. The lambda takes
    // its own copy of the address, since it runs on a pool thread after this method has returned.
    runBlocking(QStringLiteral("读取飞书文档任务失败："), [u = *url]() { return commands::readLarkDoc(u); }, respond);
}

void CommandService::readLarkFolder(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> url = args.string("url");
    if (args.failed())
        return respond(Result::failure(args.error()));
    runBlocking(QStringLiteral("读取飞书文件夹任务失败："), [u = *url]() { return commands::readLarkFolder(u); }, respond);
}

void CommandService::readClipboardFilePath(const QJsonObject &, const Responder &respond)
{
    runBlocking(QStringLiteral("读取剪贴板任务失败："), []() { return commands::readClipboardFilePath(); }, respond);
}

void CommandService::setUpdateBadge(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<bool> available = args.boolean("available");
    if (args.failed())
        return respond(Result::failure(args.error()));
    // An empty optional means the action succeeded; a value is the error text to pass on.
    const std::optional<QString> error = m_actions.setUpdateBadge(*available);
    respond(error ? Result::failure(*error) : Result::success());
}

void CommandService::closeMainWindow(const QJsonObject &, const Responder &respond)
{
    const std::optional<QString> error = m_actions.closeMainWindow();
    respond(error ? Result::failure(*error) : Result::success());
}

void CommandService::forceQuit(const QJsonObject &, const Responder &respond)
{
    // The answer goes out before the action, because the action ends the application and nothing
    // after it can be relied on to run.
    respond(Result::success());
    m_actions.forceQuit();
}

void CommandService::runBlocking(const QString &taskFailurePrefix, std::function<commands::Outcome()> work,
                             const Responder &respond)
{
    // Carries either an outcome or a caught exception as a plain value, so the original exception
    // reaches the watcher's handler intact instead of travelling through the future's own
    // exception handling.
    struct Done {
        commands::Outcome outcome;
        std::exception_ptr error;
    };
    // The application object owns the watcher until its handler schedules deletion, so a running
    // task does not depend on this service for its watcher. The handler captures copies for the
    // same reason.
    auto *watcher = new QFutureWatcher<Done>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<Done>::finished, watcher, [watcher, respond, taskFailurePrefix]() {
        watcher->deleteLater();
        // A task dropped before it ran leaves no result, and result() may not be called then, so
        // this check must stay ahead of it.
        if (watcher->isCanceled() || watcher->future().resultCount() == 0)
            return respond(Result::failure(taskFailurePrefix + QStringLiteral("任务被取消")));
        const Done done = watcher->result();
        if (done.error)
            return respond(Result::failure(taskFailurePrefix + failureText(done.error)));
        // A command that reports its own failure is answered with its text alone. The prefix is
        // added only when the task was cancelled or threw: an exception saying "x" becomes the
        // prefix followed by "x".
        respond(done.outcome.ok ? Result::success(done.outcome.text) : Result::failure(done.outcome.text));
    });
    // The future is set after the connection is made, so that even a task finishing at once is
    // noticed.
    watcher->setFuture(QtConcurrent::run(m_pool, [work = std::move(work)]() {
        try {
            return Done{work(), nullptr};
        } catch (...) {
            return Done{{}, std::current_exception()};
        }
    }));
}

}  // namespace quillbox
