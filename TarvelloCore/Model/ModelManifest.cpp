/*
 * Reads manifest JSON into a ModelManifest, writes it back, and checks its signature. Reading
 * parses without exceptions and passes the nine keys through one Reader, so a caller gets either a
 * complete manifest or a single reason. The signature check rebuilds its message from the fields,
 * so key order and spacing in the JSON do not affect it. Reading alone does not check the
 * signature; that takes a separate call to isSigned().
 */
#include "Model/ModelManifest.h"

#include "Model/Ed25519PublicKey.h"
#include "Support/Base64.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace tarvello {
namespace {

using Json = nlohmann::json;

// Keeps the first complaint: once `problem` is set, later calls return at once. That lets read()
// ignore the single results and look at `problem` after the last key. The referenced document must
// outlive the reader.
struct Reader {
    const Json& object;
    std::string problem;

    bool text(const char* key, std::string& out) {
        if (!problem.empty()) return false;
        auto it = object.find(key);
        if (it == object.end()) return fail(std::string("the key \"") + key + "\" is missing");
        if (!it->is_string()) return fail(std::string("the value of \"") + key + "\" is not a string");
        out = it->get<std::string>();
        return true;
    }

    bool integer(const char* key, std::int64_t& out) {
        if (!problem.empty()) return false;
        auto it = object.find(key);
        if (it == object.end()) return fail(std::string("the key \"") + key + "\" is missing");
        // Non-negative integers parse as unsigned, so the range test comes first:
        // 9223372036854775807 passes, while one more is refused instead of turning negative in the
        // cast. Negative integers take the signed path below, and 5.0 is refused as a float.
        if (it->is_number_unsigned()) {
            auto value = it->get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return fail(std::string("the value of \"") + key + "\" is too large");
            out = static_cast<std::int64_t>(value);
            return true;
        }
        if (!it->is_number_integer())
            return fail(std::string("the value of \"") + key + "\" is not an integer");
        out = it->get<std::int64_t>();
        return true;
    }

    bool fail(std::string text) {
        problem = std::move(text);
        return false;
    }
};

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::variant<ModelManifest, ModelManifest::Unreadable> ModelManifest::read(std::string_view json) {
    Json document = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return Unreadable{"the manifest is not valid JSON"};
    if (!document.is_object()) return Unreadable{"the manifest is not a JSON object"};
    ModelManifest m;
    Reader reader{document, {}};
    reader.text("id", m.id);
    reader.text("name", m.name);
    reader.text("version", m.version);
    reader.integer("sizeBytes", m.sizeBytes);
    reader.text("sha256", m.sha256);
    reader.text("url", m.url);
    reader.integer("dimension", m.dimension);
    reader.text("license", m.license);
    reader.text("signature", m.signature);
    if (!reader.problem.empty()) return Unreadable{"the manifest cannot be read: " + reader.problem};
    return m;
}

std::string ModelManifest::json() const {
    Json object = {{"id", id},
                   {"name", name},
                   {"version", version},
                   {"sizeBytes", sizeBytes},
                   {"sha256", sha256},
                   {"url", url},
                   {"dimension", dimension},
                   {"license", license},
                   {"signature", signature}};
    // Texts from outside may hold broken UTF-8; they are written with replacements, not refused.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The signer must produce exactly these bytes, so a change of order, separator or letter case
// invalidates existing signatures. Version "2", size 1500 and a digest starting "AB" give
// "|2|1500|ab" after the identifier.
std::string ModelManifest::signedMessage() const {
    return id + "|" + version + "|" + std::to_string(sizeBytes) + "|" + lowercased(sha256);
}

bool ModelManifest::isSigned(const Ed25519PublicKey& key) const {
    auto raw = base64::decodeStrict(signature);
    return raw && key.verifies(signedMessage(), *raw);
}

} // namespace tarvello
