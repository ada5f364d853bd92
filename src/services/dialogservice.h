#ifndef QUILLBOX_SERVICES_DIALOGSERVICE_H
#define QUILLBOX_SERVICES_DIALOGSERVICE_H

#include "services/service.h"

#include <QJsonArray>

#include <QPointer>
#include <QWidget>

namespace quillbox {

/// A save dialog's answer with the first filter extension added when its
/// name has no document extension (.md, .markdown, .txt, or one of the
/// filters'): "章节" becomes "章节.md". Unchanged without filters.
QString withDocumentExtension(const QString &path, const QJsonArray &filters);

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
