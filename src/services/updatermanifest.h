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

}  // namespace quillbox

#endif
