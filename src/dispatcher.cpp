/*
 * Matches a request's name against six commands and answers it through the caller's responder.
 * Commands that touch the shell act through the supplied ShellActions and are answered before
 * dispatch returns. The document, folder and clipboard reads go to runBlocking, which runs them on
 * the pool and answers later from a watcher's finished signal. An exception in the work travels
 * back as part of the result, so it too ends in a failure answer.
 */
#include "dispatcher.h"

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
    // An exception_ptr cannot be inspected directly; rethrowing it is what gives access to its
    // type and message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("任务异常终止");
    }
}

}  // namespace

Dispatcher::Dispatcher(ShellActions actions, QThreadPool *blockingPool)
    : m_actions(std::move(actions)), m_pool(blockingPool)
{
}

const QStringList &Dispatcher::commandNames()
{
    // These names are repeated by the comparisons in dispatch, so a command added here needs a
    // branch there as well.
    static const QStringList names = {"read_lark_doc", "read_lark_folder", "read_clipboard_file_path",
                                      "set_update_badge", "close_main_window", "force_quit"};
    return names;
}

bool Dispatcher::dispatch(const QString &name, const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    if (name == QLatin1String("read_lark_doc") || name == QLatin1String("read_lark_folder")) {
        const std::optional<QString> url = args.string("url");
        // The optional may be dereferenced further down only because a missing or unsuitable
        // argument has already been answered here.
        if (args.failed()) {
            respond(Result::failure(args.error()));
            return true;
        }
        if (name == QLatin1String("read_lark_doc"))
            runBlocking(QStringLiteral("读取飞书文档任务失败："), [u = *url]() { return commands::readLarkDoc(u); }, respond);
        else
            runBlocking(QStringLiteral("读取飞书文件夹任务失败："), [u = *url]() { return commands::readLarkFolder(u); }, respond);
        return true;
    }
    if (name == QLatin1String("read_clipboard_file_path")) {
        runBlocking(QStringLiteral("读取剪贴板任务失败："), []() { return commands::readClipboardFilePath(); }, respond);
        return true;
    }
    if (name == QLatin1String("set_update_badge")) {
        const std::optional<bool> available = args.boolean("available");
        if (args.failed()) {
            respond(Result::failure(args.error()));
            return true;
        }
        const std::optional<QString> error = m_actions.setUpdateBadge(*available);
        respond(error ? Result::failure(*error) : Result::success());
        return true;
    }
    if (name == QLatin1String("close_main_window")) {
        const std::optional<QString> error = m_actions.closeMainWindow();
        respond(error ? Result::failure(*error) : Result::success());
        return true;
    }
    if (name == QLatin1String("force_quit")) {
        // The answer goes first, because forceQuit ends the application and may leave no chance to
        // send it afterwards.
        respond(Result::success());
        m_actions.forceQuit();
        return true;
    }
    // Nothing has been sent to the responder at this point, so answering an unknown name is left
    // to the caller.
    return false;
}

void Dispatcher::runBlocking(const QString &taskFailurePrefix, std::function<commands::Outcome()> work,
                             const Responder &respond)
{
    struct Done {
        commands::Outcome outcome;
        std::exception_ptr error;
    };
    // The finished signal is handled on the thread that creates the watcher, which brings the
    // answer back from the pool. Being a child of the application object, the watcher has to be
    // created on that object's thread.
    auto *watcher = new QFutureWatcher<Done>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<Done>::finished, watcher, [watcher, respond, taskFailurePrefix]() {
        // Deletion waits for the event loop, so the watcher can still be read in the rest of this
        // handler.
        watcher->deleteLater();
        // Tested before result() is called, since a cancelled task may have left no result to
        // fetch.
        if (watcher->isCanceled() || watcher->future().resultCount() == 0)
            return respond(Result::failure(taskFailurePrefix + QStringLiteral("任务被取消")));
        const Done done = watcher->result();
        if (done.error)
            return respond(Result::failure(taskFailurePrefix + failureText(done.error)));
        respond(done.outcome.ok ? Result::success(done.outcome.text) : Result::failure(done.outcome.text));
    });
    // The future is set after the connection is made, so even a task that finishes at once is
    // reported.
    watcher->setFuture(QtConcurrent::run(m_pool, [work = std::move(work)]() {
        try {
            return Done{work(), nullptr};
        } catch (...) {
            return Done{{}, std::current_exception()};
        }
    }));
}

}  // namespace quillbox
