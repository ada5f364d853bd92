/*
 * Declares the service through which the page drives and queries one top-level widget. The owner
 * of that widget passes it in with setWindow, and the operations then reach it through withWindow,
 * which answers with a failure while no window is held. The service never owns the widget.
 */
#ifndef QUILLBOX_SERVICES_WINDOWSERVICE_H
#define QUILLBOX_SERVICES_WINDOWSERVICE_H

#include "services/service.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace quillbox {

/// The main window: dragging from the page's title bar, maximising,
/// closing, and a few read-only queries.
class WindowService : public DeclaredService<WindowService> {
public:
    static constexpr char kName[] = "window";
    // A member function so that it can take the addresses of the private operations below.
    static std::span<const Operation> operationTable();

    // Needed before an operation can succeed; a later call replaces the window, and null makes
    // them fail again.
    void setWindow(QWidget *window) { m_window = window; }

private:
    /// Answers what `work` makes of the window, or that it is gone.
    void withWindow(const Responder &respond, const std::function<Result(QWidget *)> &work);
    void startDragging(const QJsonObject &args, const Responder &respond);
    void toggleMaximize(const QJsonObject &args, const Responder &respond);
    void close(const QJsonObject &args, const Responder &respond);
    void title(const QJsonObject &args, const Responder &respond);
    void isMaximized(const QJsonObject &args, const Responder &respond);
    void isMinimized(const QJsonObject &args, const Responder &respond);
    void isFullscreen(const QJsonObject &args, const Responder &respond);
    void isFocused(const QJsonObject &args, const Responder &respond);
    void isVisible(const QJsonObject &args, const Responder &respond);
    void isResizable(const QJsonObject &args, const Responder &respond);
    void innerSize(const QJsonObject &args, const Responder &respond);
    void outerSize(const QJsonObject &args, const Responder &respond);
    void innerPosition(const QJsonObject &args, const Responder &respond);
    void outerPosition(const QJsonObject &args, const Responder &respond);
    void scaleFactor(const QJsonObject &args, const Responder &respond);

    // Becomes null by itself when the widget is destroyed, so no dangling pointer is left here.
    QPointer<QWidget> m_window;
};

}  // namespace quillbox

#endif
