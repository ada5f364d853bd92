#ifndef QUILLBOX_SERVICES_WINDOWSERVICE_H
#define QUILLBOX_SERVICES_WINDOWSERVICE_H

#include "services/service.h"

#include <QPointer>
#include <QWidget>

namespace quillbox {

/// The main window: dragging from the page's title bar, maximising,
/// closing, and a few read-only queries.
class WindowService : public Service {
public:
    QString name() const override { return QStringLiteral("window"); }
    void setWindow(QWidget *window) { m_window = window; }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace quillbox

#endif
