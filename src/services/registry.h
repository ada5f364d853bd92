#ifndef QUILLBOX_SERVICES_REGISTRY_H
#define QUILLBOX_SERVICES_REGISTRY_H

#include "config.h"
#include "services/commandservice.h"

#include <QString>
#include <memory>
#include <vector>

class QThreadPool;

namespace quillbox {

class Bridge;
class DialogService;
class ProcessService;
class Service;
class TestHooks;
class WindowService;

/// What the services are made from.
struct ServiceContext {
    const AppConfig &config;
    Bridge *bridge;               // events and streams go back through it
    QThreadPool *blockingPool;    // slow work: files, search, history, the slow commands
    QString dataFolder;           // the app's own data (draft history)
    ShellActions actions;         // what the small commands act on
    TestHooks *hooks = nullptr;   // the test variant's, or none
};

/// Every service of the program, and the few the application still talks to
/// once they are built (the window and the dialogs' parent come later; the
/// restart runs after the event loop).
struct Services {
    std::vector<std::unique_ptr<Service>> all;
    DialogService *dialogs = nullptr;
    WindowService *window = nullptr;
    ProcessService *process = nullptr;
};

/// Builds every service, once the configuration exists. The one list of the
/// program's services: a new service is added here and nowhere else.
Services buildServices(const ServiceContext &context);

}  // namespace quillbox

#endif
