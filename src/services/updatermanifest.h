#ifndef QUILLBOX_SERVICES_UPDATERMANIFEST_H
#define QUILLBOX_SERVICES_UPDATERMANIFEST_H

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

/// One platform's package in the update manifest.
struct UpdatePackage {
    std::string url;        // the package address (HTTPS)
    std::string signature;  // Base64 of the package's minisign signature file
};

/// The update manifest served at the update endpoint (docs/releasing.md):
/// {"version", "notes", "pub_date", "platforms": {target: {"url", "signature"}}}.
struct UpdateManifest {
    std::string version;
    std::string notes;    // "" when absent
    std::string pubDate;  // "" when absent
    std::map<std::string, UpdatePackage> platforms;
};

/// Reads a manifest's JSON text; on failure `error` says what is wrong.
std::optional<UpdateManifest> readUpdateManifest(std::string_view json, std::string *error);

/// The platform target this program looks for: "linux-x86_64", "darwin-aarch64", …
std::string updateTarget();

/// What a downloaded package must be: the release the manifest offers, for
/// this build, newer than the running program, at the address asked for.
struct ExpectedRelease {
    std::string version;  // the manifest's version
    std::string running;  // the running program's version
    std::string target;   // this build's target
    std::string fileName; // the last segment of the package's address
};

/// Checks the trusted comment of a package's signature, as the release
/// tooling writes it: "quillbox <version> <target> <file name>". The comment
/// is covered by the signature, the manifest is not, so this is what stops
/// an old or foreign signed package from being passed off as the offered
/// release. Returns why it does not match, or nothing.
std::optional<std::string> checkReleaseComment(std::string_view comment, const ExpectedRelease &expected);

/// The last segment of an address's path, percent-decoded ("" when none).
std::string packageFileName(std::string_view url);

}  // namespace quillbox

#endif
