#ifndef QUILLBOX_SERVICES_UPDATERVERSION_H
#define QUILLBOX_SERVICES_UPDATERVERSION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

/// A semantic version: MAJOR.MINOR.PATCH, optional pre-release identifiers
/// after "-"; build metadata after "+" is read and ignored in comparisons.
struct SemVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;
};

/// Reads a version text ("1.2.3", "v1.2.3-beta.2+build.5"); nothing when it
/// is not a semantic version (leading zeros, empty identifiers, junk).
std::optional<SemVersion> parseSemVersion(std::string_view text);

/// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compareSemVersions(const SemVersion &a, const SemVersion &b);

}  // namespace quillbox

#endif
