/*
 * Runs lark-cli and turns what it prints into a JSON envelope or a message for the user.
 * runLarkCli gives runs that never started or were cut short their own messages and hands finished
 * runs to readLarkOutput, which checks the nesting, parses, and looks for reported success.
 * larkFetchDoc builds on that for one document, and documentMarkdown takes the text out of the
 * envelope. No result is kept between calls, and each run blocks its calling thread until the
 * child ends or is ended.
 */
#include "commands/larkbridge.h"

#include "commands/childprocess.h"
#include "commands/larksettings.h"
#include "commands/unicodetext.h"

#include <array>
#include <string_view>

namespace quillbox::commands {

using nlohmann::json;

namespace {

QString notFoundMessage()
{
    return QStringLiteral("未检测到 lark-cli，请先安装并完成 lark-cli auth login");
}

// Whole seconds print without decimals and fractions keep theirs: 60000 ms gives "60" and 250 ms
// gives "0.25".
QString timedOutMessage(std::chrono::milliseconds limit)
{
    return QStringLiteral("lark-cli 超过 %1 秒仍未结束，已终止运行")
        .arg(QString::number(double(limit.count()) / 1000.0));
}

QString fromStd(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

/// Compact JSON text of a member: strings keep their quotes and escapes,
/// non-ASCII characters stay as they are.
QString compactText(const json &value)
{
    // The replace handler writes U+FFFD for ill-formed UTF-8, where the default handler would
    // throw.
    return fromStd(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Returns a pointer into `value`, usable only while that value lives unchanged, or null when
// `value` is no object or lacks the name. A member holding JSON null still gives a pointer, so
// callers must check the type themselves.
const json *member(const json &value, const char *name)
{
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(name);
    return found == value.end() ? nullptr : &*found;
}

/// Success is `ok` holding the JSON value true. Older clients print a
/// listing's raw reply without `ok`; its `code` 0 means success too.
bool reportsSuccess(const json &envelope)
{
    // A present `ok` decides alone: with {"ok": false, "code": 0} the run counts as failed.
    if (const json *ok = member(envelope, "ok"))
        return ok->is_boolean() && ok->get<bool>();
    const json *code = member(envelope, "code");
    return code && code->is_number() && *code == 0;
}

/// True when no array or object in `text` nests deeper than `limit`. Only
/// brackets outside strings count; the text need not be valid JSON. Parsing,
/// dumping and freeing a value recurse once per level, so a hostile client
/// could otherwise exhaust a worker's stack.
bool nestingWithin(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[1]]" passes and "[[[" is refused at its third bracket.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Takes the first that is there of `error`, `message` and the standard error. The two members come
// as JSON text, so a plain string shows with its quotes.
QString failureText(const json &envelope, const QString &standardError)
{
    if (const json *error = member(envelope, "error"))
        return compactText(*error);
    if (const json *message = member(envelope, "message"))
        return compactText(*message);
    return trimUnicode(standardError);
}

}  // namespace

LarkReply runLarkCli(const QStringList &arguments)
{
    // The limit is read from the environment on each call and kept here, so the time-out message
    // names the limit this run was given.
    const std::chrono::milliseconds limit = larksettings::runLimit();
    const ChildRun run = runChild(QLatin1String(larksettings::kProgram), arguments, limit,
                                  larksettings::kOutputLimit);
    switch (run.status) {
    case ChildRun::Status::NotFound:
        return {false, {}, notFoundMessage()};
    case ChildRun::Status::StartFailed:
        return {false, {}, QStringLiteral("执行 lark-cli 失败：") + run.startError};
    case ChildRun::Status::TimedOut:
        return {false, {}, timedOutMessage(limit)};
    case ChildRun::Status::TooMuchOutput:
        return {false, {}, QStringLiteral("lark-cli 输出超过 %1 MiB，已终止运行")
                               .arg(larksettings::kOutputLimit / (1024 * 1024))};
    case ChildRun::Status::Exited:
        break;
    }
    return readLarkOutput(run.out, run.err);
}

LarkReply readLarkOutput(const QByteArray &out, const QByteArray &err)
{
    // The exit status is not looked at: the output alone tells the outcome.
    const std::string standardOutput = trimUnicode(decodeUtf8(out)).toStdString();
    const QString standardError = decodeUtf8(err);
    if (!nestingWithin(standardOutput, larksettings::kMaxNesting)) {
        return {false, {}, QStringLiteral("读取飞书文档失败：lark-cli 输出的嵌套超过 %1 层，已拒绝读取")
                               .arg(larksettings::kMaxNesting)};
    }
    // With exceptions turned off, malformed or empty text gives a discarded value instead of
    // throwing.
    json envelope = json::parse(standardOutput, nullptr, false);
    if (envelope.is_discarded())
        return {false, {}, friendlyLarkError(QStringLiteral("lark-cli 输出无法解析：") + standardError)};
    if (!reportsSuccess(envelope))
        return {false, {}, friendlyLarkError(failureText(envelope, standardError))};
    return {true, std::move(envelope), {}};
}

QString friendlyLarkError(const QString &failureText)
{
    static const std::array<QString, 7> authKeywords = {
        QStringLiteral("auth"),  QStringLiteral("login"), QStringLiteral("授权"),
        QStringLiteral("permission"), QStringLiteral("token"), QStringLiteral("登录"),
        QStringLiteral("scope"),
    };
    // Only this copy is lower-cased, so the keywords must be written in lower case: "Token
    // expired" matches "token", and the detail shown keeps its capitals.
    const QString lowered = failureText.toLower();
    for (const QString &keyword : authKeywords) {
        if (lowered.contains(keyword)) {
            return QStringLiteral("飞书授权未就绪，请在终端运行 lark-cli auth login "
                                  "完成授权（一次即可，长期有效）。详情：")
                + leftCodePoints(failureText, larksettings::kAuthDetailLength);
        }
    }
    return QStringLiteral("读取飞书文档失败：")
        + leftCodePoints(failureText, larksettings::kFailureDetailLength);
}

Outcome larkFetchDoc(const QString &reference)
{
    const LarkReply reply = runLarkCli({
        QStringLiteral("docs"), QStringLiteral("+fetch"),
        QStringLiteral("--api-version"), QStringLiteral("v2"),
        QStringLiteral("--doc"), reference,
        QStringLiteral("--doc-format"), QStringLiteral("markdown"),
        QStringLiteral("--format"), QStringLiteral("json"),
    });
    if (!reply.succeeded)
        return Outcome::failure(reply.message);
    return documentMarkdown(reply.envelope);
}

Outcome documentMarkdown(const json &envelope)
{
    // Each step yields null when the one before did, so a reply lacking any of the levels ends in
    // the same failure. An empty string is still a success.
    const json *data = member(envelope, "data");
    const json *document = data ? member(*data, "document") : nullptr;
    const json *content = document ? member(*document, "content") : nullptr;
    if (!content || !content->is_string())
        return Outcome::failure(QStringLiteral("lark-cli 返回成功但缺少文档内容"));
    return Outcome::success(fromStd(content->get_ref<const std::string &>()));
}

Outcome readLarkDoc(const QString &url)
{
    return larkFetchDoc(url);
}

}  // namespace quillbox::commands
