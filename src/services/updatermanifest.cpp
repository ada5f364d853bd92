#include "services/updatermanifest.h"

#include "services/updaterversion.h"

#include <nlohmann/json.hpp>

namespace quillbox {

namespace {

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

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
    const nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return invalid(error, "不是 JSON 对象");

    UpdateManifest manifest;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string())
        return invalid(error, "缺少 \"version\"");
    manifest.version = version->get<std::string>();
    if (!parseSemVersion(manifest.version))
        return invalid(error, "\"version\" 不是语义化版本：" + manifest.version);
    if (!optionalText(doc, "notes", &manifest.notes))
        return invalid(error, "\"notes\" 不是文本");
    if (!optionalText(doc, "pub_date", &manifest.pubDate))
        return invalid(error, "\"pub_date\" 不是文本");

    const auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object())
        return invalid(error, "缺少 \"platforms\"");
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

}  // namespace quillbox
