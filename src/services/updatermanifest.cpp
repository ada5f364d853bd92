/*
 * Reads the update manifest, names the platform this build asks for, and checks that a signature's
 * trusted comment describes the release that was offered. The functions share no state and report
 * problems as text, leaving it to the caller to show them. The manifest reader checks structure
 * and types only; UpdaterService tests the address scheme and decodes the signature when it comes
 * to use them.
 */
#include "services/updatermanifest.h"

#include "services/updaterversion.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace quillbox {

namespace {

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// Always returns an empty optional, so a failed check can report and leave in one statement. A
// null `error` is allowed.
std::optional<UpdateManifest> invalid(std::string *error, const std::string &why)
{
    if (error)
        *error = "更新清单无效：" + why;
    return std::nullopt;
}

/// An optional text member: absent or null reads as "".
bool optionalText(const nlohmann::json &object, const char *key, std::string *out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    // A number or an object is refused rather than converted, and `out` keeps its value.
    if (!it->is_string())
        return false;
    *out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<UpdateManifest> readUpdateManifest(std::string_view json, std::string *error)
{
    if (json.size() > kMaxManifestBytes)
        return invalid(error, "大于 1 MiB");
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next line tests.
    const nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return invalid(error, "不是 JSON 对象");

    UpdateManifest manifest;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string())
        return invalid(error, "缺少 \"version\"");
    manifest.version = version->get<std::string>();
    // UpdaterService::check parses this string again and uses the result untested, so a manifest
    // with an unparsable version must not get past here.
    if (!parseSemVersion(manifest.version))
        return invalid(error, "\"version\" 不是语义化版本：" + manifest.version);
    if (!optionalText(doc, "notes", &manifest.notes))
        return invalid(error, "\"notes\" 不是文本");
    if (!optionalText(doc, "pub_date", &manifest.pubDate))
        return invalid(error, "\"pub_date\" 不是文本");

    const auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object())
        return invalid(error, "缺少 \"platforms\"");
    // One malformed entry refuses the whole manifest, even when it belongs to another platform.
    for (const auto &[target, entry] : platforms->items()) {
        if (!entry.is_object())
            return invalid(error, "平台 " + target + " 不是对象");
        const auto url = entry.find("url");
        const auto signature = entry.find("signature");
        if (url == entry.end() || !url->is_string() || signature == entry.end() || !signature->is_string())
            return invalid(error, "平台 " + target + " 缺少下载地址或签名");
        manifest.platforms[target] = {url->get<std::string>(), signature->get<std::string>()};
    }
    return manifest;
}

// Decided when the program is compiled, so it names the build and not the machine: an x86-64 build
// run under translation still asks for an x86_64 package.
std::string updateTarget()
{
#if defined(__APPLE__)
    const std::string os = "darwin";
#elif defined(_WIN32)
    const std::string os = "windows";
#else
    const std::string os = "linux";
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
    return os + "-aarch64";
#elif defined(__x86_64__) || defined(_M_X64)
    return os + "-x86_64";
#else
    return os + "-unknown";
#endif
}

namespace {

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        // Skips empty pieces, so a run of spaces separates like a single one.
        if (stop > at)
            out.emplace_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string packageFileName(std::string_view url)
{
    std::size_t end = url.find_first_of("?#");
    if (end == std::string_view::npos)
        end = url.size();
    std::string_view path = url.substr(0, end);
    const std::size_t scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        const std::size_t slash = path.find('/', scheme + 3);
        // With no slash after the host the path is empty, so the host name is never returned as a
        // file name.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    const std::size_t last = path.rfind('/');
    const std::string_view segment = last == std::string_view::npos ? path : path.substr(last + 1);
    std::string decoded;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // An incomplete or non-hex escape, such as "%4" at the end or "%zz", is kept as written.
        if (segment[i] == '%' && i + 2 < segment.size() && hexValue(segment[i + 1]) >= 0 && hexValue(segment[i + 2]) >= 0) {
            decoded += char(hexValue(segment[i + 1]) * 16 + hexValue(segment[i + 2]));
            i += 2;
        } else {
            decoded += segment[i];
        }
    }
    return decoded;
}

std::optional<std::string> checkReleaseComment(std::string_view comment, const ExpectedRelease &expected)
{
    const std::string prefix = "minisign 签名的可信注释与所请求的更新不符（" + std::string(comment) + "）：";
    const std::vector<std::string> w = words(comment);
    // Exactly four words, so a file name containing a space can never match.
    if (w.size() != 4)
        return prefix + "应为「quillbox 版本 平台 文件名」";
    if (w[0] != "quillbox")
        return prefix + "签名的不是本程序：" + w[0];
    const std::optional<SemVersion> signedVersion = parseSemVersion(w[1]);
    const std::optional<SemVersion> offered = parseSemVersion(expected.version);
    const std::optional<SemVersion> running = parseSemVersion(expected.running);
    if (!signedVersion)
        return prefix + "签名中的版本不是语义化版本：" + w[1];
    // Compared as versions, not as text. An offered or running version that does not parse counts
    // as a mismatch.
    if (!offered || compareSemVersions(*signedVersion, *offered) != 0)
        return prefix + "签名的版本是 " + w[1] + "，清单说是 " + expected.version;
    // An equal version is refused as well: a package signed as 1.2.0 does not install over a
    // running 1.2.0.
    if (!running || compareSemVersions(*signedVersion, *running) <= 0)
        return prefix + "签名的版本 " + w[1] + " 不比正在运行的 " + expected.running + " 新";
    if (w[2] != expected.target)
        return prefix + "签名的平台是 " + w[2] + "，本程序是 " + expected.target;
    if (w[3] != expected.fileName)
        return prefix + "签名的文件是 " + w[3] + "，下载的是 " + expected.fileName;
    return std::nullopt;
}

}  // namespace quillbox
