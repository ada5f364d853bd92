#ifndef QUILLBOX_COMMANDS_LARKSETTINGS_H
#define QUILLBOX_COMMANDS_LARKSETTINGS_H

#include <QString>
#include <QtGlobal>

#include <chrono>

/// Every setting of the Lark commands lives here.
namespace quillbox::commands::larksettings {

/// The command-line client, found by this bare name on the search path.
inline constexpr char kProgram[] = "lark-cli";

/// The Lark China document domain; with no sub-domain it is also the host
/// of wiki page addresses built from a wiki node's token.
inline constexpr char kChinaDomain[] = "feishu.cn";

/// How long one `lark-cli` run may take before it is killed.
inline constexpr std::chrono::milliseconds kDefaultRunLimit{60'000};

/// Overrides the run limit, in milliseconds; the tests set it so that a hung
/// client is detected in a fraction of a second.
inline constexpr char kRunLimitVariable[] = "QUILLBOX_LARK_TIMEOUT_MS";

/// Bytes a client may print on each of its two streams before it is ended.
inline constexpr qsizetype kOutputLimit = 64 * 1024 * 1024;
/// Arrays and objects nested deeper than this in a client's output are
/// refused; real replies nest a handful of levels.
inline constexpr int kMaxNesting = 256;

/// Documents of a folder whose text enters its digest, at most.
inline constexpr int kFolderDocumentLimit = 10;
/// Code points kept of each document in a folder digest.
inline constexpr qsizetype kFolderSectionLength = 6'000;
/// Code points kept of a failed fetch's message in a folder digest.
inline constexpr qsizetype kFolderFailureDetailLength = 80;
/// Code points of the failure text kept after the sign-in hint.
inline constexpr qsizetype kAuthDetailLength = 200;
/// Code points of the failure text kept after the generic failure prefix.
inline constexpr qsizetype kFailureDetailLength = 300;

/// The run limit in force: the variable above when it holds a positive
/// whole number, else the default.
inline std::chrono::milliseconds runLimit()
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(kRunLimitVariable).toLongLong(&ok);
    return ok && value > 0 ? std::chrono::milliseconds(value) : kDefaultRunLimit;
}

/// The wiki page address of a wiki node.
inline QString wikiAddress(const QString &token)
{
    return QStringLiteral("https://") + QLatin1String(kChinaDomain) + QStringLiteral("/wiki/")
        + token;
}

}  // namespace quillbox::commands::larksettings

#endif
