#ifndef QUILLBOX_SERVICES_UPDATERSIGNATURE_H
#define QUILLBOX_SERVICES_UPDATERSIGNATURE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::minisign {

using KeyId = std::array<std::uint8_t, 8>;

/// An Ed25519 public key as a minisign public-key file holds it.
struct PublicKey {
    KeyId keyId{};
    std::array<std::uint8_t, 32> key{};
};

/// A minisign signature file: the signature of the data (prehashed with
/// BLAKE2b-512, or the legacy form over the data itself), the trusted
/// comment, and the global signature over both.
struct Signature {
    bool prehashed = true;
    KeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};
};

/// Reads the text of a public-key file ("untrusted comment:" line, then the
/// key line), or the key line alone. On failure `error` says why.
std::optional<PublicKey> readPublicKey(std::string_view text, std::string *error);

/// Reads the text of a signature file (four lines).
std::optional<Signature> readSignature(std::string_view text, std::string *error);

/// Checks a signature of `data` against `key`: the key ids must match, the
/// signature must verify in its own form and the global signature must
/// verify over the trusted comment. Returns the reason it fails, or nothing.
std::optional<std::string> verify(const PublicKey &key, const Signature &signature, std::string_view data);

/// A key id as minisign prints it (hexadecimal, most significant byte first).
std::string keyIdText(const KeyId &id);

/// Standard Base64 (with padding) to bytes; nothing when malformed.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace quillbox::minisign

#endif
