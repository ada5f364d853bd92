// The capability table against the operations the program's services
// declare: everything a service carries out is granted, and nothing is
// granted that no service carries out unless the table says so.
#include "bridge.h"
#include "config.h"
#include "services/registry.h"
#include "services/service.h"
#include "test_actions.h"
#include "test_app.h"

#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace quillbox;

namespace {

/// What is wrong between a capability and a set of services, one line each.
QStringList capabilityFaults(const Capability &capability, const std::vector<std::unique_ptr<Service>> &services)
{
    // The check runs both ways. The first loop asks whether each declared operation is granted,
    // and the second whether each granted one is declared or marked as unserved. It collects lines
    // rather than stopping at the first, so one run shows the whole difference.
    QStringList faults;
    QHash<QString, QSet<QString>> declared;
    for (const auto &service : services) {
        if (declared.contains(service->name()))
            faults << QStringLiteral("service %1 built twice").arg(service->name());
        if (!capability.knowsService(service->name()))
            faults << QStringLiteral("service %1 has no capability entry").arg(service->name());
        for (const QString &op : service->operations()) {
            declared[service->name()].insert(op);
            // An unserved grant still counts as allowed, so the second branch is what catches a
            // service that has begun to carry out an operation the table lists as unserved. An
            // operation gets at most one of the two lines.
            if (!capability.allows(service->name(), op))
                faults << QStringLiteral("%1.%2 declared, not granted").arg(service->name(), op);
            else if (capability.isUnserved(service->name(), op))
                faults << QStringLiteral("%1.%2 declared, granted as unserved").arg(service->name(), op);
        }
    }
    for (const QString &service : capability.services()) {
        for (const QString &op : capability.operations(service)) {
            // `value` gives an empty set for a service that declared nothing, so an entry in the
            // table with no service behind it is reported operation by operation instead of being
            // passed over.
            if (!declared.value(service).contains(op) && !capability.isUnserved(service, op))
                faults << QStringLiteral("%1.%2 granted, declared by nobody").arg(service, op);
        }
    }
    return faults;
}

/// The program's own configuration and services, as start-up builds them.
struct Program {
    Program()
    {
        // The application has to exist before the services are built, and the configuration before
        // the bridge, which takes its capability from it.
        ensureApp();
        QString error;
        std::optional<AppConfig> built = buildConfig(&error);
        // A constructor can't use the ASSERT macros, which return from the function. A failed
        // build is therefore recorded as a failure, and set-up goes on with a default
        // configuration.
        if (!built)
            ADD_FAILURE() << error.toStdString();
        config = built.value_or(AppConfig{});
        bridge = std::make_unique<Bridge>(config.capability);
        services = buildServices({.config = config,
                                  .bridge = bridge.get(),
                                  .blockingPool = &pool,
                                  .dataFolder = data.path(),
                                  .actions = idleActions()});
    }
    // Members are destroyed from the last to the first, so the services and the bridge go before
    // the pool and the folder that the services were built with. Keep this order when adding a
    // member.
    QTemporaryDir data;
    QThreadPool pool;
    AppConfig config;
    std::unique_ptr<Bridge> bridge;
    Services services;
};

// A service with a name and operations chosen by the test. The check reads only those two, so
// `handle` has nothing to do.
class ListedService : public Service {
public:
    ListedService(QString name, QStringList operations) : m_name(std::move(name)), m_operations(std::move(operations)) {}
    QString name() const override { return m_name; }
    QStringList operations() const override { return m_operations; }
    bool handle(const QString &, const QJsonObject &, const Responder &) override { return false; }

private:
    QString m_name;
    QStringList m_operations;
};

}  // namespace

TEST(Capability, GrantsExactlyWhatTheServicesDeclare)
{
    Program program;
    // The services must still be in `program.services.all` here, because the check dereferences
    // each pointer.
    const QStringList faults = capabilityFaults(program.config.capability, program.services.all);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    // The test variant's service is never part of the shipped program.
    EXPECT_FALSE(program.config.capability.knowsService("test"));
    for (const auto &service : program.services.all)
        EXPECT_NE(service->name(), QString("test"));
    // What the page must not reach stays refused, whoever might declare it.
    const std::pair<const char *, const char *> refused[] = {
        {"fs", "exists"}, {"fs", "stat"}, {"fs", "copyFile"}, {"fs", "truncate"}, {"fs", "readFile"},
        {"dialog", "message"}, {"dialog", "ask"}, {"dialog", "confirm"},
        {"window", "create"}, {"window", "show"}, {"window", "hide"}, {"window", "setPosition"},
        {"window", "setSize"}, {"window", "setFocus"},
    };
    // If a service declared one of these and the table granted it too, the two would agree and the
    // check above would stay silent. Naming them here makes such a change fail.
    for (const auto &[service, op] : refused)
        EXPECT_FALSE(program.config.capability.allows(service, op)) << service << "." << op;
}

TEST(Capability, TheCheckFindsEachKindOfMismatch)
{
    // Each case builds a table for the single service "notes" and gives the exact fault text
    // expected, so an additional line fails the case as well.
    struct Case {
        const char *name;
        std::function<void(Capability &)> grant;
        QStringList operations;  // of the one service "notes"
        QString fault;           // empty: none
    };
    // In the last case "other" has no service behind it, but its "read" is also marked unserved,
    // so the second loop says nothing. "notes" declares no operation, which leaves the missing
    // entry as the only line.
    const Case cases[] = {
        {"in step", [](Capability &c) { c.grant("notes", {"read", "write"}); }, {"read", "write"}, {}},
        {"declared, not granted", [](Capability &c) { c.grant("notes", {"read"}); }, {"read", "write"},
         "notes.write declared, not granted"},
        {"granted, declared by nobody", [](Capability &c) { c.grant("notes", {"read", "write"}); }, {"read"},
         "notes.write granted, declared by nobody"},
        {"granted as unserved, yet declared",
         [](Capability &c) {
             c.grant("notes", {"read"});
             c.grantUnserved("notes", {"write"});
         },
         {"read", "write"}, "notes.write declared, granted as unserved"},
        {"unserved and undeclared", [](Capability &c) { c.grantUnserved("notes", {"read"}); }, {}, {}},
        {"a service without an entry", [](Capability &c) { c.grant("other", {"read"}); c.grantUnserved("other", {"read"}); },
         {}, "service notes has no capability entry"},
    };
    for (const Case &c : cases) {
        // A fresh table for each case keeps the grants of one from hiding the faults of the next.
        Capability capability;
        c.grant(capability);
        std::vector<std::unique_ptr<Service>> services;
        services.push_back(std::make_unique<ListedService>("notes", c.operations));
        const QStringList faults = capabilityFaults(capability, services);
        EXPECT_EQ(faults.join('\n').toStdString(), c.fault.toStdString()) << c.name;
    }
}

TEST(Capability, TheBridgeAnswersWhatNobodyServes)
{
    Program program;
    // The bridge takes ownership here, which leaves null pointers in `program.services.all`.
    // Anything that reads the services' names must come before this loop.
    for (auto &service : program.services.all)
        program.bridge->addService(std::move(service));
    QList<QJsonObject> replies;
    QObject::connect(program.bridge.get(), &Bridge::reply, [&](const QString &m) {
        replies << QJsonDocument::fromJson(m.toUtf8()).object();
    });
    // The wording tells the refusals apart: `fs.open` is an operation this program doesn't offer,
    // `fs.exists` is one that isn't allowed, `menu` is a service it doesn't offer, and `test` is
    // one it doesn't know.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"id":1,"service":"window","op":"theme","args":{}})", "此程序不提供该操作：window.theme"},
        {R"({"id":2,"service":"fs","op":"open","args":{"path":"/tmp"}})", "此程序不提供该操作：fs.open"},
        {R"({"id":3,"service":"menu","op":"new","args":{}})", "此程序不提供该服务：menu"},
        {R"({"id":4,"service":"fs","op":"exists","args":{"path":"/tmp"}})", "不允许的操作：fs.exists"},
        {R"({"id":5,"service":"command","op":"teleport","args":{}})", "未知的命令：teleport"},
        {R"({"id":6,"service":"test","op":"dialogLog","args":{}})", "未知的服务：test"},
    };
    for (const auto &[request, error] : cases) {
        replies.clear();
        program.bridge->post(QString::fromUtf8(request));
        // No event loop runs between the post and this line, so the refusal has to arrive before
        // `post` returns, and exactly once.
        ASSERT_EQ(replies.size(), 1) << request;
        EXPECT_FALSE(replies[0].value("ok").toBool()) << request;
        EXPECT_EQ(replies[0].value("error").toString().toStdString(), std::string(error)) << request;
    }
}
