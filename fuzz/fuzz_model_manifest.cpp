// Hostile model manifests: reading, writing back and checking the signature of any
// document must never crash, and whatever reads must survive a round trip.
#include "Model/Ed25519PublicKey.h"
#include "Model/ModelManifest.h"
#include "Support/Base64.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto key = tarvello::Ed25519PublicKey::fromRaw(
        *tarvello::base64::decodeStrict("4b0uc7EN18nxSv123LmMVB74pxhz+ZejL9eAcBsOwaE="));
    auto read = tarvello::ModelManifest::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto* manifest = std::get_if<tarvello::ModelManifest>(&read)) {
        (void)manifest->signedMessage();
        (void)manifest->isSigned(*key);
        auto again = tarvello::ModelManifest::read(manifest->json());
        if (!std::holds_alternative<tarvello::ModelManifest>(again)) std::abort();
    }
    (void)tarvello::base64::decodeStrict(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
