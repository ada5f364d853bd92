#ifndef QUILLBOX_COMMANDS_LARKBRIDGE_H
#define QUILLBOX_COMMANDS_LARKBRIDGE_H

#include "commands/commands.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace quillbox::commands {

/// One `lark-cli` run, read: either a success envelope or the message that
/// the command rejects with.
struct LarkReply {
    bool succeeded = false;
    nlohmann::json envelope;  ///< the parsed output when `succeeded`
    QString message;          ///< the message to show otherwise
};

/// Runs `lark-cli` with `arguments` and reads the one JSON value it prints.
/// Start failures and a run past the time limit give their own messages;
/// unreadable output and reported failures go through friendlyLarkError.
LarkReply runLarkCli(const QStringList &arguments);

/// Turns a failure text into what the author sees: the sign-in hint when it
/// mentions authorisation, else the generic failure message.
QString friendlyLarkError(const QString &failureText);

/// Fetches one document (an address, a bare token or a wiki page address)
/// as Markdown. Success carries the Markdown exactly as received.
Outcome larkFetchDoc(const QString &reference);

/// The folder token of a Lark folder address, or the message naming the
/// address when it has none.
Outcome extractFolderToken(const QString &address);

}  // namespace quillbox::commands

#endif
