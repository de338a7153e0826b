/*
 * Makes a new Ed25519 key pair through OpenSSL for each object and signs messages or whole
 * manifests with it. The public half can be read raw or parsed, so a test can give a verifier the
 * key that matches a signature from the same object.
 */
#pragma once
// An Ed25519 key pair made when a test runs (no private key is ever stored), and
// manifests signed with it.

#include "Model/Ed25519PublicKey.h"
#include "Model/ModelManifest.h"
#include "Support/Base64.h"

#include <openssl/evp.h>
#include <stdexcept>
#include <string>

namespace tarvello::testing {

class TestSigningKey {
  public:
    TestSigningKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key_) != 1)
            throw std::runtime_error("cannot make an Ed25519 key");
        EVP_PKEY_CTX_free(context);
    }
    ~TestSigningKey() { EVP_PKEY_free(key_); }
    // The object owns its EVP_PKEY: a copy would hold the same pointer and free it twice.
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    std::string rawPublicKey() const {
        std::string raw(32, '\0');
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }
    Ed25519PublicKey publicKey() const { return *Ed25519PublicKey::fromRaw(rawPublicKey()); }

    // The raw 64-byte signature of `message`.
    std::string sign(std::string_view message) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        // Ed25519 does its own hashing, so no digest is named, and OpenSSL takes the message in a
        // single call, not piece by piece.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(context);
        return signature;
    }

    ModelManifest signedManifest(ModelManifest manifest) const {
        // The signature covers signedMessage() as it stands now, so set the fields that go into it
        // before calling; the caller's own manifest stays unsigned.
        manifest.signature = base64::encode(sign(manifest.signedMessage()));
        return manifest;
    }

  private:
    EVP_PKEY* key_ = nullptr;
};

} // namespace tarvello::testing
