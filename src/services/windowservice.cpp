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

void WindowService::handle(const QString &op, const QJsonObject &, const Responder &respond)
{
    QWidget *w = m_window;
    if (!w)
        return respond(Result::failure(QStringLiteral("主窗口已不存在")));
    if (op == QLatin1String("startDragging")) {
        QWindow *handle = w->windowHandle();
        if (!handle || !handle->startSystemMove())
            return respond(Result::failure(QStringLiteral("无法开始拖动窗口")));
        respond(Result::success());
    } else if (op == QLatin1String("toggleMaximize")) {
        w->isMaximized() ? w->showNormal() : w->showMaximized();
        respond(Result::success());
    } else if (op == QLatin1String("close")) {
        const bool posted = QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        respond(posted ? Result::success() : Result::failure(QStringLiteral("无法关闭窗口")));
    } else if (op == QLatin1String("title")) {
        respond(Result::success(w->windowTitle()));
    } else if (op == QLatin1String("isMaximized")) {
        respond(Result::success(w->isMaximized()));
    } else if (op == QLatin1String("isMinimized")) {
        respond(Result::success(w->isMinimized()));
    } else if (op == QLatin1String("isFullscreen")) {
        respond(Result::success(w->isFullScreen()));
    } else if (op == QLatin1String("isFocused")) {
        respond(Result::success(w->isActiveWindow()));
    } else if (op == QLatin1String("isVisible")) {
        respond(Result::success(w->isVisible()));
    } else if (op == QLatin1String("isResizable")) {
        respond(Result::success(w->minimumSize() != w->maximumSize()));
    } else if (op == QLatin1String("innerSize")) {
        respond(Result::success(sizeJson(w->size())));
    } else if (op == QLatin1String("outerSize")) {
        respond(Result::success(sizeJson(w->frameGeometry().size())));
    } else if (op == QLatin1String("innerPosition")) {
        respond(Result::success(pointJson(w->geometry().topLeft())));
    } else if (op == QLatin1String("outerPosition")) {
        respond(Result::success(pointJson(w->frameGeometry().topLeft())));
    } else if (op == QLatin1String("scaleFactor")) {
        respond(Result::success(w->devicePixelRatioF()));
    } else {
        respond(Result::failure(QStringLiteral("此程序不提供该操作：window.%1").arg(op)));
    }
}

}  // namespace quillbox
