/*
 * Builds Ed25519 keys from raw bytes and checks signatures through OpenSSL's EVP interface. The
 * object keeps just the 32 bytes; each check builds an OpenSSL key afresh, and the deleters free
 * it on every way out, so no OpenSSL object is shared between calls.
 */
#include "Model/Ed25519PublicKey.h"

#include <cstring>
#include <memory>
#include <openssl/evp.h>

namespace tarvello {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key makeKey(const std::uint8_t* raw) {
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, Ed25519PublicKey::byteCount));
}

} // namespace

std::optional<Ed25519PublicKey> Ed25519PublicKey::fromRaw(std::string_view raw) {
    if (raw.size() != byteCount) return std::nullopt;
    std::array<std::uint8_t, byteCount> bytes{};
    std::memcpy(bytes.data(), raw.data(), byteCount);
    // The key made here is dropped at once: it serves to learn whether OpenSSL takes the bytes,
    // since the constructor checks nothing.
    if (!makeKey(bytes.data())) return std::nullopt;
    return Ed25519PublicKey(bytes);
}

bool Ed25519PublicKey::verifies(std::string_view message, std::string_view signature) const {
    if (signature.size() != 64) return false;
    Key key = makeKey(bytes_.data());
    // A failure to set up the check gives false, the same answer as a signature that does not
    // match.
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context) return false;
    // Ed25519 hashes internally: no digest is named, and the check is one-shot.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

} // namespace tarvello
