/*
 * Parses semantic version texts and orders the results. The parser peels the text from the outside
 * in: an optional "v", the build metadata, the pre-release, then the three numbers. It validates
 * each part strictly, and the comparison relies on that, since it handles numeric identifiers as
 * text.
 */
#include "services/updaterversion.h"

#include <algorithm>
#include <charconv>

namespace quillbox {

namespace {

bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

/// A numeric part: digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> number(std::string_view s)
{
    if (!isDigits(s) || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value past 64 bits, such as 18446744073709551616, sets `ec` and is refused instead of
    // wrapping.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Empty parts are kept, so "1..3" gives "1", "" and "3" and the callers' checks can refuse the
// gap. An empty text gives one empty part.
std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

int compareIdentifiers(const std::string &a, const std::string &b)
{
    const bool numA = isDigits(a), numB = isDigits(b);
    if (numA && numB) {
        // Same length of digits without leading zeros compares as text.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (numA != numB)
        return numA ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<SemVersion> parseSemVersion(std::string_view text)
{
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V'))
        text.remove_prefix(1);
    // Build metadata goes first, so that the hyphen in "1.0.0+a-b" is not taken for the start of a
    // pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (std::string_view part : split(text.substr(plus + 1), '.'))
            if (!isIdentifier(part))
                return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view core = text;
    std::string_view pre;
    // Only the first hyphen separates; later ones belong to identifiers, so "1.0.0-x-y" has the
    // single identifier "x-y".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        core = text.substr(0, dash);
        pre = text.substr(dash + 1);
        if (pre.empty())
            return std::nullopt;
    }
    const std::vector<std::string_view> parts = split(core, '.');
    if (parts.size() != 3)
        return std::nullopt;
    SemVersion v;
    const auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (dash != std::string_view::npos) {
        for (std::string_view id : split(pre, '.')) {
            // An all-digit identifier must also pass number(), which refuses "rc.01" and keeps the
            // length comparison in compareIdentifiers valid.
            if (!isIdentifier(id) || (isDigits(id) && !number(id)))
                return std::nullopt;
            v.preRelease.emplace_back(id);
        }
    }
    return v;
}

int compareSemVersions(const SemVersion &a, const SemVersion &b)
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    // A release ranks above any of its pre-releases.
    if (a.preRelease.empty() != b.preRelease.empty())
        return a.preRelease.empty() ? 1 : -1;
    const std::size_t n = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const int c = compareIdentifiers(a.preRelease[i], b.preRelease[i]))
            return c;
    // When all shared identifiers are equal the longer list is newer: 1.0.0-beta ranks below
    // 1.0.0-beta.1.
    if (a.preRelease.size() != b.preRelease.size())
        return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
    return 0;
}

}  // namespace quillbox
