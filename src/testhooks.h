#ifndef QUILLBOX_TESTHOOKS_H
#define QUILLBOX_TESTHOOKS_H

#include "result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

class QSslCertificate;

namespace quillbox {

struct AppConfig;
class Service;

/// Scripted answers for the end-to-end tests. Only the test variant of the
/// program links an implementation; in the shipped program `testHooks()`
/// is always null and nothing here can be switched on.
class TestHooks {
public:
    virtual ~TestHooks() = default;

    /// Start-up failure on purpose (configuration step).
    virtual bool failConfiguration() = 0;
    /// Update settings for the tests, applied after the configuration is
    /// checked: their own endpoint and key, a package manager's database of
    /// their own, and a running version read from beside the executable (so
    /// that one binary can play two versions).
    virtual void adjustConfig(AppConfig *config) = 0;
    /// Certificate authorities trusted for update downloads besides the system's.
    virtual QList<QSslCertificate> trustedAuthorities() = 0;
    /// A queued answer for an open or save dialog, if one is waiting.
    virtual bool answerFileDialog(const QString &kind, const QJsonObject &request, QJsonValue *answer) = 0;
    /// Records an alert; true when the alert needs no real box.
    virtual bool answerAlert(const QString &text) = 0;
    /// Records a confirmation and answers it from the queue (OK when empty).
    virtual bool answerConfirm(const QString &text, bool *accepted) = 0;
    /// The bridge's "test" service (its operations are granted by `adjustConfig`).
    virtual std::unique_ptr<Service> service() = 0;
};

TestHooks *testHooks();

}  // namespace quillbox

#endif
