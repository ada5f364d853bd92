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

class EchoService : public quillbox::Service {
public:
    explicit EchoService(QString name) : m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    void handle(const QString &, const QJsonObject &args, const quillbox::Responder &respond) override
    {
        respond(quillbox::Result::success(args));
    }

private:
    QString m_name;
};

quillbox::Bridge *bridge()
{
    static quillbox::Bridge *b = []() {
        QString error;
        const std::optional<quillbox::AppConfig> config = quillbox::buildConfig(&error);
        auto *made = new quillbox::Bridge(config ? config->capability : quillbox::Capability{});
        for (const char *name : {"fs", "dialog", "events", "http", "window", "process", "updater", "credentials"})
            made->addService(std::make_unique<EchoService>(QString::fromLatin1(name)));
        made->setCommandHandler([](const QString &, const QJsonObject &, const quillbox::Responder &respond) {
            respond(quillbox::Result::success());
            return true;
        });
        return made;
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bridge()->post(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
