// libFuzzer target: one request text as the page posts it to the bridge,
// through parsing, the capability check and routing.
#include "bridge.h"
#include "config.h"
#include "services/service.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Stands in for a real service: it answers a listed operation at once with its own arguments and
// has no side effects. For other operations it returns false without responding.
class EchoService : public quillbox::Service {
public:
    EchoService(QString name, QStringList operations) : m_name(std::move(name)), m_operations(std::move(operations)) {}
    QString name() const override { return m_name; }
    QStringList operations() const override { return m_operations; }
    bool handle(const QString &op, const QJsonObject &args, const quillbox::Responder &respond) override
    {
        if (!m_operations.contains(op))
            return false;
        respond(quillbox::Result::success(args));
        return true;
    }

private:
    QString m_name;
    QStringList m_operations;
};

quillbox::Bridge *bridge()
{
    // Built on the first input and kept for the whole run, so configuration is not repeated for
    // each input. Whatever state the bridge holds carries over from one input to the next.
    static quillbox::Bridge *b = []() {
        QString error;
        const std::optional<quillbox::AppConfig> config = quillbox::buildConfig(&error);
        // If the configuration can't be built, the run goes on with a default-constructed
        // capability.
        const quillbox::Capability capability = config ? config->capability : quillbox::Capability{};
        auto *made = new quillbox::Bridge(capability);
        // Every granted service answers every granted operation it serves,
        // and a few more the capability refuses.
        for (const char *name : {"fs", "dialog", "events", "http", "window", "process", "updater", "credentials",
                                 "command"}) {
            const QString service = QString::fromLatin1(name);
            QStringList ops;
            for (const QString &op : capability.operations(service))
                if (!capability.isUnserved(service, op))
                    ops << op;
            // Added whether granted or not. A name already in the list is merely repeated, which
            // contains() doesn't mind.
            ops << QStringLiteral("exists") << QStringLiteral("teleport");
            made->addService(std::make_unique<EchoService>(service, ops));
        }
        return made;
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input has no terminating NUL, so its size is passed along. fromUtf8 puts replacement
    // characters in place of malformed bytes, so the bridge receives text for every input, the
    // empty one included.
    bridge()->post(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
