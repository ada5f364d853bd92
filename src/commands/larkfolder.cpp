/*
 * Turns a folder address into one text digest of the documents inside. readLarkFolder takes the
 * token out of the address, has runLarkCli list the folder, reduces the reply to entries with
 * readFolderListing and passes them to folderDigest, which fetches documents one after the other
 * through larkFetchDoc. A bad address or a failed listing ends the command with a failure, but a
 * document that cannot be read is only named at the end of the digest.
 */
#include "commands/larkbridge.h"
#include "commands/larksettings.h"
#include "commands/unicodetext.h"

namespace quillbox::commands {

using nlohmann::json;

namespace {

/// A member read as text; missing or of another type gives `fallback`.
QString textMember(const json &entry, const char *name, const QString &fallback = {})
{
    if (!entry.is_object())
        return fallback;
    const auto found = entry.find(name);
    if (found == entry.end() || !found->is_string())
        return fallback;
    const std::string &text = found->get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

QList<FolderEntry> readFolderListing(const json &envelope)
{
    QList<FolderEntry> entries;
    if (!envelope.is_object())
        return entries;
    const auto data = envelope.find("data");
    if (data == envelope.end() || !data->is_object())
        return entries;
    const auto files = data->find("files");
    if (files == data->end() || !files->is_array())
        return entries;
    // Read member by member: the listing itself is never copied.
    for (const json &entry : *files) {
        // An element that is no object still gets an entry, with an empty kind, so the digest
        // lists it as unread instead of dropping it.
        entries.append({textMember(entry, "type"), textMember(entry, "name", QStringLiteral("（未命名）")),
                        textMember(entry, "token")});
    }
    return entries;
}

namespace {

QString documentSection(const QString &name, const QString &markdown)
{
    QString section = QStringLiteral("#### 文档：") + name + QLatin1Char('\n')
        + leftCodePoints(markdown, larksettings::kFolderSectionLength);
    // Both sides count code points, not UTF-16 units: a text of 6000 is kept whole without the
    // notice, one of 6001 loses its last and gains the notice.
    if (codePointCount(markdown) > larksettings::kFolderSectionLength)
        section += QStringLiteral("……（文档过长，已截断）");
    return section;
}

// Each entry ends as a section, as a named unread item or as part of the skipped count.
QString folderDigest(const QList<FolderEntry> &entries)
{
    QStringList sections;
    QStringList unread;
    int read = 0;
    int skipped = 0;
    for (const FolderEntry &entry : entries) {
        const QString &kind = entry.kind;
        const QString &name = entry.name;
        const QString &token = entry.token;

        QString reference;
        if (kind == QLatin1String("docx")) {
            reference = token;
        } else if (kind == QLatin1String("wiki")) {
            // A docx token is passed on bare, while a wiki token is wrapped in its page address.
            reference = larksettings::wikiAddress(token);
        } else {
            unread << name + QStringLiteral("（") + kind + QStringLiteral("）");
            continue;
        }
        // `read` counts only successful fetches, so a failed one uses up no place: of twelve docx
        // entries with the third failing, ten are read, one is listed as failed and one is
        // skipped.
        if (read >= larksettings::kFolderDocumentLimit) {
            ++skipped;
            continue;
        }
        const Outcome fetched = larkFetchDoc(reference);
        if (!fetched.ok) {
            unread << name + QStringLiteral("（读取失败：")
                    + leftCodePoints(fetched.text, larksettings::kFolderFailureDetailLength)
                    + QStringLiteral("）");
            continue;
        }
        sections << documentSection(name, fetched.text);
        ++read;
    }
    if (skipped > 0) {
        unread << QStringLiteral("另有 %1 篇文档超出 %2 篇上限未读取")
                      .arg(skipped)
                      .arg(larksettings::kFolderDocumentLimit);
    }

    QString digest = sections.join(QStringLiteral("\n\n"));
    if (!unread.isEmpty()) {
        if (!sections.isEmpty())
            digest += QStringLiteral("\n\n");
        digest += QStringLiteral("未读取的条目：") + unread.join(QStringLiteral("、"));
    }
    // Only a listing without entries leaves the digest empty, since whatever was not read is
    // mentioned.
    return digest.isEmpty() ? QStringLiteral("（文件夹为空或没有可读取的文档）") : digest;
}

}  // namespace

Outcome extractFolderToken(const QString &address)
{
    static const QString marker = QStringLiteral("/drive/folder/");
    const qsizetype at = address.indexOf(marker);
    if (at >= 0) {
        // "/drive/folder/abc?x=1" gives "abc"; "/drive/folder/?x=1" leaves begin and end equal and
        // falls through to the failure.
        const qsizetype begin = at + marker.size();
        qsizetype end = begin;
        while (end < address.size() && address.at(end) != QLatin1Char('?')
               && address.at(end) != QLatin1Char('#') && address.at(end) != QLatin1Char('/'))
            ++end;
        if (end > begin)
            return Outcome::success(address.mid(begin, end - begin));
    }
    return Outcome::failure(QStringLiteral("无法从链接提取文件夹 token：") + address);
}

Outcome readLarkFolder(const QString &url)
{
    const Outcome token = extractFolderToken(url);
    if (!token.ok)
        return token;

    // Building the parameter as JSON escapes any quote or backslash the token may hold.
    const json params = {{"folder_token", token.text.toStdString()}};
    const std::string paramsText = params.dump(-1, ' ', false, json::error_handler_t::replace);
    const LarkReply reply = runLarkCli({
        QStringLiteral("drive"), QStringLiteral("files"), QStringLiteral("list"),
        QStringLiteral("--params"),
        QString::fromUtf8(paramsText.data(), qsizetype(paramsText.size())),
    });
    if (!reply.succeeded)
        return Outcome::failure(reply.message);
    return Outcome::success(folderDigest(readFolderListing(reply.envelope)));
}

}  // namespace quillbox::commands
