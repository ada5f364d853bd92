#ifndef QUILLBOX_COMMANDS_LARKBRIDGE_H
#define QUILLBOX_COMMANDS_LARKBRIDGE_H

#include "commands/commands.h"

#include <QList>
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

/// Reads what one run printed: a success envelope, or the message the
/// command rejects with. Output nested deeper than the settings allow is
/// refused unread.
LarkReply readLarkOutput(const QByteArray &standardOutput, const QByteArray &standardError);

/// One entry of a folder listing, as much of it as a digest needs.
struct FolderEntry {
    QString kind;
    QString name;
    QString token;
};

/// The entries at /data/files of a listing envelope; none when that is not
/// an array. Members of other types read as empty.
QList<FolderEntry> readFolderListing(const nlohmann::json &envelope);

/// Turns a failure text into what the author sees: the sign-in hint when it
/// mentions authorisation, else the generic failure message.
QString friendlyLarkError(const QString &failureText);

/// Fetches one document (an address, a bare token or a wiki page address)
/// as Markdown. Success carries the Markdown exactly as received.
Outcome larkFetchDoc(const QString &reference);

/// The Markdown at /data/document/content of a fetch's success envelope.
Outcome documentMarkdown(const nlohmann::json &envelope);

/// The folder token of a Lark folder address, or the message naming the
/// address when it has none.
Outcome extractFolderToken(const QString &address);

}  // namespace quillbox::commands

#endif
