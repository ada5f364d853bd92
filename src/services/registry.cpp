/*
 * Creates the services in one fixed order and moves them into `all`, which owns them. The dialogs,
 * process and window pointers only borrow from it, so they hold while `all` keeps its elements;
 * moving the Services leaves the objects where they are.
 */
#include "services/registry.h"

#include "bridge.h"
#include "services/appservice.h"
#include "services/credentialsservice.h"
#include "services/dialogservice.h"
#include "services/eventsservice.h"
#include "services/exportservice.h"
#include "services/fsservice.h"
#include "services/historyservice.h"
#include "services/httpservice.h"
#include "services/processservice.h"
#include "services/searchservice.h"
#include "services/updaterservice.h"
#include "services/watchservice.h"
#include "services/windowservice.h"
#include "testhooks.h"

namespace quillbox {

namespace {

template <class S>
S *add(Services &services, std::unique_ptr<S> service)
{
    // Taken before the move, which empties the unique_ptr. The caller gets the concrete type back,
    // while the list knows only Service.
    S *kept = service.get();
    services.all.push_back(std::move(service));
    return kept;
}

}  // namespace

Services buildServices(const ServiceContext &c)
{
    Services s;
    Bridge *bridge = c.bridge;
    s.dialogs = add(s, std::make_unique<DialogService>());
    add(s, std::make_unique<FsService>(c.blockingPool));
    add(s, std::make_unique<UpdaterService>(c.config.updater, c.config.identity.version, bridge,
                                            c.hooks ? c.hooks->trustedAuthorities() : QList<QSslCertificate>()));
    s.process = add(s, std::make_unique<ProcessService>());
    add(s, std::make_unique<CommandService>(c.actions, c.blockingPool));
    add(s, std::make_unique<EventsService>(bridge));
    add(s, std::make_unique<HttpService>(bridge));
    add(s, std::make_unique<CredentialsService>(c.config.identity.identifier));
    add(s, std::make_unique<ExportService>());
    add(s, std::make_unique<AppService>(c.config.identity));
    add(s, std::make_unique<SearchService>(c.blockingPool));
    add(s, std::make_unique<HistoryService>(c.blockingPool, c.dataFolder + QStringLiteral("/history")));
    // Captures the copied bridge pointer rather than `c`, a reference that may be gone when a
    // watch event fires. The bridge must therefore outlive this service's callbacks.
    add(s, std::make_unique<WatchService>([bridge](const QString &event, const QJsonValue &payload) {
        bridge->broadcast(event, payload);
    }));
    s.window = add(s, std::make_unique<WindowService>());
    if (c.hooks)
        s.all.push_back(c.hooks->service());
    return s;
}

}  // namespace quillbox
