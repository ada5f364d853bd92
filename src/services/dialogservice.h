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
class DialogService : public DeclaredService<DialogService> {
public:
    static constexpr char kName[] = "dialog";
    static std::span<const Operation> operationTable();

    void setParentWindow(QWidget *window) { m_window = window; }

private:
    void openDialog(const QJsonObject &args, const Responder &respond);
    void saveDialog(const QJsonObject &args, const Responder &respond);
    void show(const QJsonObject &args, bool save, const Responder &respond);

    QPointer<QWidget> m_window;
};

}  // namespace quillbox

#endif
