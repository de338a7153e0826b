/*
 * Checks how a manifest is read from JSON, which text its signature covers, and when that
 * signature holds for a public key. Reading returns a variant, so the tests ask which alternative
 * it holds before taking the value out. The signature tests start from one freshly signed manifest
 * in a fixture and alter copies of it, so each change is judged against the same signature. The
 * raw key type is tested last, without a manifest around it.
 */
#include "Model/ModelManifest.h"

#include "Model/Ed25519PublicKey.h"
#include "TarvelloCore/Model/TestSigningKey.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvello {
namespace {

using testing::TestSigningKey;

// Built anew on each call, so a test can erase or overwrite keys without touching another's
// document. Reading does not check the signature, which is why a text no key produced is good
// enough here.
nlohmann::json goodDocument() {
    return {
        {"id", "tarvello-embed-1"}, {"name", "Tarvello Embed"},       {"version", "1.2"},
        {"sizeBytes", 42},          {"sha256", std::string(64, 'a')}, {"url", "https://tarvello.app/m.zip"},
        {"dimension", 384},         {"license", "Apache-2.0"},        {"signature", "c2ln"}};
}

TEST(ModelManifest, ReadsAllNineKeysAndIgnoresOthers) {
    auto document = goodDocument();
    document["extra"] = {1, 2};
    auto read = ModelManifest::read(document.dump());
    ASSERT_TRUE(std::holds_alternative<ModelManifest>(read));
    const auto& m = std::get<ModelManifest>(read);
    EXPECT_EQ(m, (ModelManifest{"tarvello-embed-1", "Tarvello Embed", "1.2", 42, std::string(64, 'a'),
                                "https://tarvello.app/m.zip", 384, "Apache-2.0", "c2ln"}));
    // Both sides are variants, so this compares the alternative held as well as the manifest
    // inside.
    EXPECT_EQ(ModelManifest::read(m.json()), read) << "writing gives the same nine keys back";
}

TEST(ModelManifest, AMissingKeyOrAValueOfTheWrongTypeMakesTheDocumentUnreadable) {
    // Seven of the nine keys hold text and two hold numbers. Text keys skip "7" and try five
    // values, the numbers try all six: 7 * 5 + 2 * 6 = 47 unreadable documents, besides the nine
    // with a key missing.
    const nlohmann::json wrongValues[] = {
        nullptr, true, 1.5, "7", nlohmann::json::array(), nlohmann::json::object()};
    // Kept in a variable because items() refers to the document it is called on; a temporary would
    // be gone before the loop body ran.
    const auto good = goodDocument();
    for (const auto& [key, value] : good.items()) {
        auto missing = goodDocument();
        missing.erase(key);
        auto read = ModelManifest::read(missing.dump());
        ASSERT_TRUE(std::holds_alternative<ModelManifest::Unreadable>(read)) << "missing " << key;
        // The description has to name the missing key. For wrong types only the refusal itself is
        // checked.
        EXPECT_NE(std::get<ModelManifest::Unreadable>(read).description.find(key), std::string::npos);
        for (const auto& wrong : wrongValues) {
            // A string value is the right type for the text keys, a whole number for the numbers.
            if (value.is_string() && wrong.is_string()) continue;
            auto changed = goodDocument();
            changed[key] = wrong;
            EXPECT_TRUE(
                std::holds_alternative<ModelManifest::Unreadable>(ModelManifest::read(changed.dump())))
                << key << " = " << wrong.dump();
        }
    }
}

TEST(ModelManifest, NumbersMustBeIntegersWithinSigned64Bits) {
    auto document = goodDocument();
    // 2^64 - 1 is a whole number in JSON but larger than the signed maximum of 2^63 - 1, so it
    // must be refused, not wrapped round to -1.
    document["sizeBytes"] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(std::holds_alternative<ModelManifest::Unreadable>(ModelManifest::read(document.dump())));
    document["sizeBytes"] = -5;
    auto read = ModelManifest::read(document.dump());
    ASSERT_TRUE(std::holds_alternative<ModelManifest>(read)) << "range is the validation's business";
    EXPECT_EQ(std::get<ModelManifest>(read).sizeBytes, -5);
}

TEST(ModelManifest, DocumentsThatAreNoObjectsAreUnreadable) {
    // "[]", "null" and the quoted string are valid JSON without being objects. The others fail as
    // JSON: nothing at all, an object left open, and text after a complete object.
    for (const char* text : {"", "[]", "\"manifest\"", "{", "{\"id\": \"x\"} trailing", "null"})
        EXPECT_TRUE(std::holds_alternative<ModelManifest::Unreadable>(ModelManifest::read(text))) << text;
}

TEST(ModelManifest, SignedMessageJoinsIdVersionDecimalSizeAndLowerCaseDigest) {
    // The digest has 4 + 60 = 64 characters in upper case. Only the digest changes case in the
    // message; the name, address, dimension and license do not appear in it.
    ModelManifest m{"tarvello-embed-1", "n", "1.2", 42, "AB12" + std::string(60, 'C'), "u", 1, "l", ""};
    EXPECT_EQ(m.signedMessage(), "tarvello-embed-1|1.2|42|ab12" + std::string(60, 'c'));
    m.sizeBytes = -7;
    // The version goes in byte for byte: β is the two UTF-8 bytes CE B2 in the expected text.
    m.version = "2.0 β";
    EXPECT_EQ(m.signedMessage(), "tarvello-embed-1|2.0 \xCE\xB2|-7|ab12" + std::string(60, 'c'));
    m.sizeBytes = 0;
    EXPECT_EQ(m.signedMessage(), "tarvello-embed-1|2.0 \xCE\xB2|0|ab12" + std::string(60, 'c'));
}

// The key must be declared before the manifest, because members are initialized in that order and
// the manifest is signed with the key. The empty last field is the signature that signedManifest
// fills in.
class SignedManifest : public ::testing::Test {
  protected:
    TestSigningKey key;
    ModelManifest manifest =
        key.signedManifest({"tarvello-embed-1", "Tarvello Embed", "1.2", 1000, std::string(64, 'f'),
                            "https://tarvello.app/m.zip", 384, "MIT", ""});
};

TEST_F(SignedManifest, TheSignatureCoversIdVersionSizeAndDigestOnly) {
    EXPECT_TRUE(manifest.isSigned(key.publicKey()));
    auto unsignedChange = manifest;
    unsignedChange.url = "https://elsewhere.example/m.zip";
    unsignedChange.name = "Other";
    unsignedChange.license = "none";
    unsignedChange.dimension = 7;
    EXPECT_TRUE(unsignedChange.isSigned(key.publicKey()));
    auto upperDigest = manifest;
    // signedMessage turns 'F' into 'f', so the message is the one that was signed, although the
    // field differs.
    upperDigest.sha256 = std::string(64, 'F');
    EXPECT_TRUE(upperDigest.isSigned(key.publicKey())) << "the digest is signed in lower case";

    // The plus sign turns each lambda into a plain function pointer. Without it the four would
    // have four different types and the braced list would have no common element type. Each change
    // touches one signed field.
    for (auto change :
         {+[](ModelManifest& m) { m.sizeBytes += 1; }, +[](ModelManifest& m) { m.id += "x"; },
          +[](ModelManifest& m) { m.version = "1.3"; }, +[](ModelManifest& m) { m.sha256[0] = 'e'; }}) {
        auto changed = manifest;
        change(changed);
        EXPECT_FALSE(changed.isSigned(key.publicKey()));
    }
    TestSigningKey otherKey;
    EXPECT_FALSE(manifest.isSigned(otherKey.publicKey()));
}

TEST_F(SignedManifest, SignaturesThatAreNotStrictBase64AreRefused) {
    // An Ed25519 signature has 64 bytes, which is 88 base64 characters ending in "==". Cutting two
    // characters therefore removes just the padding, and 88 times 'A' is well-formed base64 but
    // decodes to 66 bytes.
    const std::string good = manifest.signature;
    const std::string withBreak = good.substr(0, 40) + "\n" + good.substr(40);
    const std::string unpadded = good.substr(0, good.size() - 2);
    const std::string extraPadding = good + "==";
    for (const std::string& text : {std::string(), std::string("not base64!"), withBreak, unpadded,
                                    extraPadding, good + "\n", std::string(88, 'A')}) {
        auto changed = manifest;
        changed.signature = text;
        EXPECT_FALSE(changed.isSigned(key.publicKey())) << text;
    }
}

TEST(Ed25519PublicKey, TakesOnlyThirtyTwoBytes) {
    EXPECT_FALSE(Ed25519PublicKey::fromRaw(std::string(31, 'a')));
    EXPECT_FALSE(Ed25519PublicKey::fromRaw(std::string(33, 'a')));
    TestSigningKey key;
    auto publicKey = Ed25519PublicKey::fromRaw(key.rawPublicKey());
    ASSERT_TRUE(publicKey);
    EXPECT_TRUE(publicKey->verifies("hello", key.sign("hello")));
    EXPECT_FALSE(publicKey->verifies("hello!", key.sign("hello")));
    // The first 63 of the 64 signature bytes must fail as a signature, not be read past their end.
    EXPECT_FALSE(publicKey->verifies("hello", key.sign("hello").substr(0, 63)));
}

} // namespace
} // namespace tarvello
