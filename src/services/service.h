#ifndef QUILLBOX_SERVICES_SERVICE_H
#define QUILLBOX_SERVICES_SERVICE_H

#include "result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <span>

namespace quillbox {

/// A platform service the page reaches through the bridge. Requests reach
/// it only after the capability check has granted the operation.
class Service {
public:
    virtual ~Service() = default;
    virtual QString name() const = 0;
    /// The operations this service carries out, as the page names them.
    virtual QStringList operations() const = 0;
    /// Carries out one operation and answers through `respond`, now or later.
    /// False, with nothing answered, when the service has no such operation.
    virtual bool handle(const QString &op, const QJsonObject &args, const Responder &respond) = 0;
    /// The answer to a request for an operation the page may not call or this
    /// service does not carry out; empty for the bridge's own wording.
    virtual QString unknownOperationError(const QString &op) const
    {
        Q_UNUSED(op);
        return {};
    }
};

/// A service whose operations are declared once, in a table of the service
/// itself: `S::kName` and `S::operationTable()`, each entry an operation's
/// name and the member function that carries it out. Routing and the list
/// of operations both come from that table.
template <class S>
class DeclaredService : public Service {
public:
    using Handler = void (S::*)(const QJsonObject &args, const Responder &respond);
    struct Operation {
        const char *name;
        Handler run;
    };

    /// The declared operation names, without an instance.
    static QStringList declaredOperations()
    {
        QStringList names;
        for (const Operation &op : S::operationTable())
            names.append(QString::fromLatin1(op.name));
        return names;
    }

    QString name() const override { return QString::fromLatin1(S::kName); }
    QStringList operations() const override { return declaredOperations(); }
    bool handle(const QString &op, const QJsonObject &args, const Responder &respond) override
    {
        for (const Operation &entry : S::operationTable()) {
            if (op == QLatin1String(entry.name)) {
                (static_cast<S *>(this)->*entry.run)(args, respond);
                return true;
            }
        }
        return false;
    }
};

}  // namespace quillbox

#endif
