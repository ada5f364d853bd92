// libFuzzer target: minisign public-key and signature files as the update
// service reads them. The input's first NUL byte, if any, separates the
// signature file from the signed data; every signature that reads is
// checked against a fixed key.
#include "services/updatersignature.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillbox::minisign;
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, 0, size);
    const size_t head = nul ? size_t(static_cast<const char *>(nul) - bytes) : size;
    const std::string_view file(bytes, head);
    const std::string_view signedData = nul ? std::string_view(bytes + head + 1, size - head - 1) : std::string_view();

    std::string error;
    readPublicKey(file, &error);
    decodeBase64(file);
    const std::optional<Signature> signature = readSignature(file, &error);
    if (!signature)
        return 0;
    PublicKey key;
    key.keyId = signature->keyId;  // so that verification goes past the key id
    verify(key, *signature, signedData);
    return 0;
}
