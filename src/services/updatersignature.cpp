/*
 * Reads minisign public keys and signature files, then checks a signature over a block of data
 * with libsodium. Text is split into lines, the Base64 lines are decoded into records of fixed
 * size, and their bytes are copied into PublicKey and Signature, which verify takes together with
 * the data. The two readers return an empty optional on failure and put the reason in `error`;
 * verify turns this round and returns the reason itself, so an empty result there means success.
 */
#include "services/updatersignature.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace quillbox::minisign {

namespace {

// This prefix is only matched. The trusted one includes its trailing space, because what follows
// it is kept and is part of the signed bytes.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kMaxLine = 8192;

bool sodiumReady()
{
    // sodium_init gives 0 at first, 1 when already initialised and -1 on failure, hence `>= 0`.
    // The static runs it once, so a failure lasts for the whole process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

/// Splits into lines, dropping a "\r" before each "\n" and a final empty line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // The lines are views into `text` and hold only as long as the caller's buffer does.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Callers write `return fail(...), std::nullopt;` where the comma drops the false. A null `error`
// is allowed.
bool fail(std::string *error, const char *why)
{
    if (error)
        *error = why;
    return false;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text)
{
    if (!sodiumReady() || text.size() > kMaxLine * 64)
        return std::nullopt;
    // Room for the padded form and a little over: 56 characters give 56 / 4 * 3 + 3 = 45 bytes,
    // enough for a 42-byte key record.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char *end = nullptr;
    // Given an `end` pointer, libsodium stops at the first foreign character and may still return
    // 0, so `end` must also be compared with the end of the text to refuse trailing junk.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string keyIdText(const KeyId &id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // The id is stored least significant byte first, so it is walked backwards: bytes 01 02 ... 08
    // print as 0807060504030201.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        text += digits[*it >> 4];
        text += digits[*it & 15];
    }
    return text;
}

std::optional<PublicKey> readPublicKey(std::string_view text, std::string *error)
{
    std::vector<std::string_view> lines = splitLines(text);
    // Two lines without the comment prefix are left as they are, and the next check refuses them.
    if (lines.size() == 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted)
        lines.erase(lines.begin());
    if (lines.size() != 1 || lines[0].size() > kMaxLine)
        return fail(error, "minisign 公钥无法读取：应为一行注释和一行公钥"), std::nullopt;
    const std::optional<std::string> raw = decodeBase64(lines[0]);
    // The record is a 2-byte algorithm mark, the 8-byte key id and the 32-byte key; the offsets 2
    // and 10 below rely on this exact size.
    if (!raw || raw->size() != 2 + 8 + 32)
        return fail(error, "minisign 公钥无法读取：公钥行不是 42 字节的 Base64"), std::nullopt;
    if (raw->compare(0, 2, "Ed") != 0)
        return fail(error, "minisign 公钥无法读取：不是 Ed25519 公钥"), std::nullopt;
    PublicKey key;
    std::memcpy(key.keyId.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::optional<Signature> readSignature(std::string_view text, std::string *error)
{
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.size() != 4)
        return fail(error, "minisign 签名无法读取：应为四行"), std::nullopt;
    if (lines[0].substr(0, kUntrusted.size()) != kUntrusted)
        return fail(error, "minisign 签名无法读取：第一行不是 untrusted comment"), std::nullopt;
    if (lines[2].substr(0, kTrusted.size()) != kTrusted)
        return fail(error, "minisign 签名无法读取：第三行不是 trusted comment"), std::nullopt;
    if (lines[1].size() > kMaxLine || lines[2].size() > kMaxLine || lines[3].size() > kMaxLine)
        return fail(error, "minisign 签名无法读取：有一行过长"), std::nullopt;
    const std::optional<std::string> raw = decodeBase64(lines[1]);
    if (!raw || raw->size() != 2 + 8 + 64)
        return fail(error, "minisign 签名无法读取：签名行不是 74 字节的 Base64"), std::nullopt;
    Signature sig;
    // The marks differ only in the case of the second letter: "ED" signs a hash of the data, "Ed"
    // the data itself.
    if (raw->compare(0, 2, "ED") == 0)
        sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") == 0)
        sig.prehashed = false;
    else
        return fail(error, "minisign 签名无法读取：未知的签名算法"), std::nullopt;
    std::memcpy(sig.keyId.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // Kept byte for byte without prefix and line ending, since verify appends it to the signed
    // message.
    sig.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    const std::optional<std::string> global = decodeBase64(lines[3]);
    if (!global || global->size() != 64)
        return fail(error, "minisign 签名无法读取：全局签名不是 64 字节的 Base64"), std::nullopt;
    std::memcpy(sig.globalSignature.data(), global->data(), 64);
    return sig;
}

std::optional<std::string> verify(const PublicKey &key, const Signature &signature, std::string_view data)
{
    if (!sodiumReady())
        return std::string("minisign 验签失败：签名库无法启动");
    if (key.keyId != signature.keyId)
        return "minisign 验签失败：签名所用的密钥是 " + keyIdText(signature.keyId) + "，不是更新公钥 " +
               keyIdText(key.keyId);

    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    int verified;
    if (signature.prehashed) {
        // BYTES_MAX is 64, giving the 512-bit digest of the prehashed form; the null key makes it
        // a plain, unkeyed hash.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data());
    } else {
        // The older form signs the data itself; it is accepted only when it verifies.
        verified = crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(), key.key.data());
    }
    if (verified != 0)
        return std::string("minisign 验签失败：更新包的签名不符");

    // The global signature covers the 64 raw signature bytes followed by the comment, so a
    // 20-character comment makes an 84-byte message.
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trustedComment;
    if (crypto_sign_verify_detached(signature.globalSignature.data(),
                                    reinterpret_cast<const unsigned char *>(global.data()), global.size(),
                                    key.key.data()) != 0)
        return std::string("minisign 验签失败：受信注释（trusted comment）的签名不符");
    return std::nullopt;
}

}  // namespace quillbox::minisign
