#ifndef QUILLBOX_SERVICES_DIALOGSERVICE_H
#define QUILLBOX_SERVICES_DIALOGSERVICE_H

#include "services/service.h"

#include <QPointer>
#include <QWidget>

namespace quillbox {

/// Open and save dialogs, each with a title, a default path and filters.
/// They are window-modal and never block the event loop.
class DialogService : public Service {
public:
    QString name() const override { return QStringLiteral("dialog"); }
    void setParentWindow(QWidget *window) { m_window = window; }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace quillbox

#endif
