/*
 * Answers the page's window requests: a static table maps each operation name to a member
 * function, and each of these hands a small function to withWindow, which checks that the window
 * still exists and sends the reply. An operation therefore only turns a live widget into a Result
 * and leaves responding to the helper. The queries read the widget's state at the moment of the
 * call, as nothing is cached here.
 */
#include "services/windowservice.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>

namespace quillbox {

namespace {

QJsonObject sizeJson(const QSize &s) { return {{"width", s.width()}, {"height", s.height()}}; }
QJsonObject pointJson(const QPoint &p) { return {{"x", p.x()}, {"y", p.y()}}; }

}  // namespace

std::span<const WindowService::Operation> WindowService::operationTable()
{
    // Static because the returned span only refers to the array, which must outlive the call.
    static const Operation table[] = {
        {"startDragging", &WindowService::startDragging},
        {"toggleMaximize", &WindowService::toggleMaximize},
        {"close", &WindowService::close},
        {"title", &WindowService::title},
        {"isMaximized", &WindowService::isMaximized},
        {"isMinimized", &WindowService::isMinimized},
        {"isFullscreen", &WindowService::isFullscreen},
        {"isFocused", &WindowService::isFocused},
        {"isVisible", &WindowService::isVisible},
        {"isResizable", &WindowService::isResizable},
        {"innerSize", &WindowService::innerSize},
        {"outerSize", &WindowService::outerSize},
        {"innerPosition", &WindowService::innerPosition},
        {"outerPosition", &WindowService::outerPosition},
        {"scaleFactor", &WindowService::scaleFactor},
    };
    return table;
}

// Runs `work` at once and responds exactly once, so `work` must return its Result and not respond
// itself. A window that was never set gives the same failure as one already destroyed.
void WindowService::withWindow(const Responder &respond, const std::function<Result(QWidget *)> &work)
{
    QWidget *w = m_window;
    respond(w ? work(w) : Result::failure(QStringLiteral("主窗口已不存在")));
}

void WindowService::startDragging(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) {
        // The native handle is null until the widget has a platform window, and startSystemMove
        // returns false where the platform can't move windows this way; both end in the same
        // failure.
        QWindow *handle = w->windowHandle();
        if (!handle || !handle->startSystemMove())
            return Result::failure(QStringLiteral("无法开始拖动窗口"));
        return Result::success();
    });
}

void WindowService::toggleMaximize(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) {
        w->isMaximized() ? w->showNormal() : w->showMaximized();
        return Result::success();
    });
}

void WindowService::close(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) {
        // Queued, so the window closes only after control is back in the event loop and the reply
        // has been handed over. Success means the call was posted: a close handler may still
        // refuse it.
        const bool posted = QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        return posted ? Result::success() : Result::failure(QStringLiteral("无法关闭窗口"));
    });
}

void WindowService::title(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(w->windowTitle()); });
}

void WindowService::isMaximized(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(w->isMaximized()); });
}

void WindowService::isMinimized(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(w->isMinimized()); });
}

void WindowService::isFullscreen(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(w->isFullScreen()); });
}

void WindowService::isFocused(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(w->isActiveWindow()); });
}

void WindowService::isVisible(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(w->isVisible()); });
}

void WindowService::isResizable(const QJsonObject &, const Responder &respond)
{
    // A fixed size sets both limits alike: 800x600 for both answers false, while limits that
    // differ in width alone answer true.
    withWindow(respond, [](QWidget *w) { return Result::success(w->minimumSize() != w->maximumSize()); });
}

void WindowService::innerSize(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(sizeJson(w->size())); });
}

void WindowService::outerSize(const QJsonObject &, const Responder &respond)
{
    // Unlike size(), frameGeometry() includes the title bar and borders the window system draws.
    withWindow(respond, [](QWidget *w) { return Result::success(sizeJson(w->frameGeometry().size())); });
}

void WindowService::innerPosition(const QJsonObject &, const Responder &respond)
{
    // For a top-level window geometry() leaves out the frame. With a 30-pixel title bar and no
    // side border, a frame at (100, 100) gives (100, 130) here and (100, 100) from outerPosition.
    withWindow(respond, [](QWidget *w) { return Result::success(pointJson(w->geometry().topLeft())); });
}

void WindowService::outerPosition(const QJsonObject &, const Responder &respond)
{
    withWindow(respond, [](QWidget *w) { return Result::success(pointJson(w->frameGeometry().topLeft())); });
}

void WindowService::scaleFactor(const QJsonObject &, const Responder &respond)
{
    // Sizes and positions in the other answers are in device-independent pixels; at a factor of
    // 1.5 a width of 800 covers 1200 device pixels.
    withWindow(respond, [](QWidget *w) { return Result::success(w->devicePixelRatioF()); });
}

}  // namespace quillbox
