#ifndef QUILLBOX_RESULT_H
#define QUILLBOX_RESULT_H

#include <QJsonValue>
#include <QString>
#include <functional>

namespace quillbox {

/// The answer to one page request: a JSON value, or one message string.
struct Result {
    bool ok = true;
    QJsonValue value;
    QString error;

    static Result success(const QJsonValue &value = QJsonValue::Null) { return {true, value, {}}; }
    static Result failure(const QString &message) { return {false, QJsonValue::Null, message}; }
};

/// Called exactly once with the answer, on the main thread.
using Responder = std::function<void(const Result &)>;

}  // namespace quillbox

#endif
