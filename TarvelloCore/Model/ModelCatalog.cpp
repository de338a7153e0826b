/*
 * Turns the built-in constants into values that are ready to use, and aborts with a message when
 * one is malformed, so callers have no failure to handle.
 */
#include "Model/ModelCatalog.h"

#include "Model/TransferAddress.h"
#include "Support/Base64.h"

#include <cstdio>
#include <cstdlib>

namespace tarvello::ModelCatalog {
namespace {

// The maker's web site; the manifest and the downloads it names live there.
constexpr std::string_view host = "tarvello.app";

[[noreturn]] void stop(const char* what) {
    std::fprintf(stderr, "Tarvello: the built-in %s is broken\n", what);
    std::abort();
}

} // namespace

const std::string& manifestURL() {
    // Built and checked once, on the first call; C++ makes this initialisation thread-safe. Later
    // calls return a reference to the same string.
    static const std::string address = [] {
        std::string text = "https://" + std::string(host) + "/.netlify/functions/tarvello-model?manifest=1";
        auto parsed = TransferAddress::parse(text);
        if (!parsed || !parsed->isHttps() || parsed->host != host) stop("manifest address");
        return text;
    }();
    return address;
}

std::set<std::string> allowedHosts() {
    return {std::string(host), "www." + std::string(host)};
}

Ed25519PublicKey publicKey() {
    // Both the base64 text and the decoded bytes are tested, so a typing error in the constant
    // ends the program.
    auto raw = base64::decodeStrict(publicKeyBase64);
    if (!raw) stop("model signing key");
    auto key = Ed25519PublicKey::fromRaw(*raw);
    if (!key) stop("model signing key");
    return *key;
}

} // namespace tarvello::ModelCatalog
