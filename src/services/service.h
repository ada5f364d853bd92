#ifndef QUILLBOX_SERVICES_SERVICE_H
#define QUILLBOX_SERVICES_SERVICE_H

#include "result.h"

#include <QJsonObject>
#include <QString>

namespace quillbox {

/// A platform service the page reaches through the bridge. Requests reach
/// it only after the capability check has granted the operation.
class Service {
public:
    virtual ~Service() = default;
    virtual QString name() const = 0;
    /// Carries out one operation and answers through `respond`, now or later.
    virtual void handle(const QString &op, const QJsonObject &args, const Responder &respond) = 0;
};

}  // namespace quillbox

#endif
