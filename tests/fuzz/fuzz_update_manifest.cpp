// libFuzzer target: the update manifest served at the update endpoint, and
// the version comparison it feeds.
#include "services/updatermanifest.h"
#include "services/updaterversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string error;
    const std::optional<quillbox::UpdateManifest> manifest = quillbox::readUpdateManifest(input, &error);
    if (!manifest)
        return 0;
    // A manifest that reads has a semantic version; comparing it both ways
    // must agree.
    const std::optional<quillbox::SemVersion> offered = quillbox::parseSemVersion(manifest->version);
    if (!offered)
        __builtin_trap();
    const quillbox::SemVersion running = *quillbox::parseSemVersion("0.20.0");
    if (quillbox::compareSemVersions(*offered, running) != -quillbox::compareSemVersions(running, *offered))
        __builtin_trap();
    return 0;
}
