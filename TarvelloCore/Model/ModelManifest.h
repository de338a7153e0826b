#pragma once
// The model manifest: the small signed JSON document that names the embedding
// model, its download and the exact size and SHA-256 digest of that download. The
// Ed25519 signature covers the identifier, version, size and digest; the other
// fields are descriptive, and the download is bound to the signed size and digest.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarvello {

class Ed25519PublicKey;

struct ModelManifest {
    std::string id;             // names the model's folder; checked by the downloader's validation
    std::string name;           // display name
    std::string version;        // recorded at installation
    std::int64_t sizeBytes = 0; // exact size of the download
    std::string sha256;         // 64 hexadecimal digits, compared in lower case
    std::string url;            // the download's address
    std::int64_t dimension = 0; // length of the model's vectors
    std::string license;        // licence name
    std::string signature;      // base64 of the Ed25519 signature over signedMessage()

    // Why a document is not a readable manifest (a parser's or a key's complaint).
    struct Unreadable {
        std::string description;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };

    // Requires a JSON object holding all nine keys, texts as strings and the two numbers
    // as JSON integers within the signed 64-bit range; other keys are ignored.
    static std::variant<ModelManifest, Unreadable> read(std::string_view json);
    // The nine keys as a compact JSON object.
    std::string json() const;

    // "<id>|<version>|<sizeBytes in decimal>|<sha256 in lower case>" as UTF-8 bytes.
    std::string signedMessage() const;
    // True when `signature` is strict base64 of a valid signature of signedMessage().
    bool isSigned(const Ed25519PublicKey& key) const;
    // The download's size for people, in the current language ("1.23 GB").
    std::string sizeDescription() const;

    friend bool operator==(const ModelManifest&, const ModelManifest&) = default;
};

} // namespace tarvello
