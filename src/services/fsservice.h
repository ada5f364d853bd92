#ifndef QUILLBOX_SERVICES_FSSERVICE_H
#define QUILLBOX_SERVICES_FSSERVICE_H

#include "services/service.h"

namespace quillbox {

/// The file-system service: text and byte writes, reads, folders, rename
/// and remove over every path.
class FsService : public Service {
public:
    QString name() const override { return QStringLiteral("fs"); }
    void handle(const QString &op, const QJsonObject &args, const Responder &respond) override;
};

}  // namespace quillbox

#endif
