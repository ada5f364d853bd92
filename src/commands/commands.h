#ifndef QUILLBOX_COMMANDS_COMMANDS_H
#define QUILLBOX_COMMANDS_COMMANDS_H

#include <QString>

namespace quillbox::commands {

/// What a slow command hands back to the page: its value on success, or the
/// one message string it rejects with.
struct Outcome {
    bool ok = false;
    QString text;

    static Outcome success(const QString &value) { return {true, value}; }
    static Outcome failure(const QString &message) { return {false, message}; }
};

/// The three slow commands. Each runs on a worker of the blocking pool and
/// may start and wait for child processes; none touches Qt GUI objects.
/// A C++ exception escaping one of them is turned by the command service into the
/// command's task-failure message.
Outcome readLarkDoc(const QString &url);
Outcome readLarkFolder(const QString &url);
Outcome readClipboardFilePath();

}  // namespace quillbox::commands

#endif
