/*
 * Checks the rules a manifest must pass before its model is fetched, the facts built into the
 * catalog, and the splitting of addresses. Validation looks at the signature first, then the
 * address, then the numbers and the identifier, and reports the first rule broken. The validation
 * tests therefore re-sign a manifest after changing it when they want to reach the later rules,
 * and leave the old signature when they want to stop at the first.
 */
#include "Model/ModelCatalog.h"
#include "Model/ModelDownloader.h"
#include "Model/ModelError.h"
#include "Model/ModelManifest.h"
#include "Model/TransferAddress.h"
#include "Platform/MeteredNetwork.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/TestSigningKey.h"

#include <functional>
#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::TempFolder;
using testing::TestSigningKey;

// As the downloader's initializer uses the folder, the key and, through services(), notMetered, it
// has to be declared after them.
class ManifestValidation : public ::testing::Test {
  protected:
    ModelDownloader::Services services() {
        // No transfer is set: validating a manifest does not touch the network.
        ModelDownloader::Services s;
        s.meteredNetwork = &notMetered;
        s.availableBytes = [](const std::string&) { return std::nullopt; };
        return s;
    }
    // Passes every rule once signed, so a case fails only through what it changes.
    ModelManifest base() const {
        return {"tarvello-embed-1",
                "Tarvello Embed",
                "1",
                1000,
                std::string(64, 'a'),
                "https://tarvello.app/model.zip",
                384,
                "MIT",
                ""};
    }
    // The outcome of validating a manifest after `change`, signed after the change
    // unless `signAfter` is false.
    std::optional<ModelError> outcome(const std::function<void(ModelManifest&)>& change,
                                      bool signAfter = true) {
        // The order of changing and signing selects what is tested. With size 0 and signAfter true
        // the signature is valid and the range error appears; with signAfter false the signature
        // was made for size 1000 and that mismatch is reported first.
        ModelManifest m = base();
        if (!signAfter) m = key.signedManifest(m);
        change(m);
        if (signAfter) m = key.signedManifest(m);
        try {
            downloader.validate(m);
            return std::nullopt;
        } catch (const ModelError& error) {
            return error;
        }
    }

    TempFolder folder;
    TestSigningKey key;
    UnknownMeteredNetwork notMetered;
    ModelDownloader downloader{
        ModelStore(folder.file("Models")), key.publicKey(), {"tarvello.app", "www.tarvello.app"}, services()};
};

TEST_F(ManifestValidation, RulesApplyInOrderAndStopAtTheFirstFailure) {
    // Size, digest and identifier share one error, which does not say which of them failed. Apart
    // from the last, each failing case changes one field only, so the cause is clear.
    const auto notHttps = ModelError::badManifest("the address is not https");
    const auto outOfRange = ModelError::badManifest("numbers or id out of range");
    struct Case {
        const char* name;
        std::function<void(ModelManifest&)> change;
        std::optional<ModelError> expected;
    };
    // The pairs mark the borders: sizes from 1 to 1,999,999,999 pass, identifiers from 1 to 61
    // characters pass, and a digest needs exactly 64 characters, whatever they are. The host is
    // compared with its case, and an address without a scheme counts as not https. A file address
    // passes without a host check.
    const Case cases[] = {
        {"the good manifest", [](ModelManifest&) {}, std::nullopt},
        {"http on an allowed host", [](ModelManifest& m) { m.url = "http://tarvello.app/model.zip"; },
         notHttps},
        {"ftp", [](ModelManifest& m) { m.url = "ftp://tarvello.app/model.zip"; }, notHttps},
        {"no address", [](ModelManifest& m) { m.url = "model.zip"; }, notHttps},
        {"https on another host", [](ModelManifest& m) { m.url = "https://example.com/model.zip"; },
         ModelError::wrongHost()},
        {"host differing in case", [](ModelManifest& m) { m.url = "https://Tarvello.app/model.zip"; },
         ModelError::wrongHost()},
        {"the www host", [](ModelManifest& m) { m.url = "https://www.tarvello.app/m.zip"; }, std::nullopt},
        {"a file address skips the host", [](ModelManifest& m) { m.url = "file:///tmp/model.zip"; },
         std::nullopt},
        {"size 0", [](ModelManifest& m) { m.sizeBytes = 0; }, outOfRange},
        {"size negative", [](ModelManifest& m) { m.sizeBytes = -1; }, outOfRange},
        {"size 2,000,000,000", [](ModelManifest& m) { m.sizeBytes = 2'000'000'000; }, outOfRange},
        {"size 1", [](ModelManifest& m) { m.sizeBytes = 1; }, std::nullopt},
        {"size 1,999,999,999", [](ModelManifest& m) { m.sizeBytes = 1'999'999'999; }, std::nullopt},
        {"digest of 63", [](ModelManifest& m) { m.sha256 = std::string(63, 'a'); }, outOfRange},
        {"digest of 65", [](ModelManifest& m) { m.sha256 = std::string(65, 'a'); }, outOfRange},
        {"digest of 64 of any kind", [](ModelManifest& m) { m.sha256 = std::string(64, 'z'); }, std::nullopt},
        {"identifier with upper case", [](ModelManifest& m) { m.id = "Model"; }, outOfRange},
        {"identifier beginning with a hyphen", [](ModelManifest& m) { m.id = "-model"; }, outOfRange},
        {"identifier of 62", [](ModelManifest& m) { m.id = std::string(62, 'a'); }, outOfRange},
        {"empty identifier", [](ModelManifest& m) { m.id = ""; }, outOfRange},
        {"identifier with a slash", [](ModelManifest& m) { m.id = "a/b"; }, outOfRange},
        {"identifier of one letter", [](ModelManifest& m) { m.id = "m"; }, std::nullopt},
        {"identifier with dot and underscore", [](ModelManifest& m) { m.id = "model-2.1_x"; }, std::nullopt},
        {"identifier of 61", [](ModelManifest& m) { m.id = "a" + std::string(60, '_'); }, std::nullopt},
        {"the address rule comes before the numbers",
         [](ModelManifest& m) {
             // Both changes break a rule, and the address error must win.
             m.url = "http://tarvello.app/m.zip";
             m.sizeBytes = 0;
         },
         notHttps},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.change), c.expected) << c.name;
}

TEST_F(ManifestValidation, NothingButTheSignatureCountsUntilItHolds) {
    // Valid for other values: every other rule would fail too, and the signature is reported.
    EXPECT_EQ(outcome(
                  [](ModelManifest& m) {
                      m.sizeBytes = 0;
                      m.url = "http://x";
                  },
                  false),
              ModelError::notSigned());
    // 1001 is within range, so the signature alone can refuse it.
    EXPECT_EQ(outcome([](ModelManifest& m) { m.sizeBytes += 1; }, false), ModelError::notSigned());
    EXPECT_EQ(outcome([](ModelManifest& m) { m.signature = ""; }, false), ModelError::notSigned());
    EXPECT_EQ(outcome([](ModelManifest& m) { m.signature = "@@@@"; }, false), ModelError::notSigned());
    // The url is not part of the signed message, so this manifest still verifies, and the file
    // address then passes its own rule. Whoever changes the signed fields has to change this case
    // too.
    EXPECT_EQ(outcome([](ModelManifest& m) { m.url = "file:///elsewhere.zip"; }, false), std::nullopt)
        << "the address is not signed";
}

TEST(ModelCatalog, BuiltInFactsAreUsable) {
    EXPECT_EQ(ModelCatalog::modelID, "tarvello-embed-1");
    auto address = TransferAddress::parse(ModelCatalog::manifestURL());
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->isHttps());
    EXPECT_EQ(address->path, "/.netlify/functions/tarvello-model");
    EXPECT_NE(ModelCatalog::manifestURL().find("?manifest=1"), std::string::npos);
    // The manifest's own host must be in the allowed set, or every fetch from the built-in address
    // would end in wrongHost.
    EXPECT_TRUE(ModelCatalog::allowedHosts().count(address->host));
    EXPECT_TRUE(ModelCatalog::allowedHosts().count("www." + address->host));
    // 32 bytes take 44 base64 characters: eleven groups of four, the last one padded.
    EXPECT_EQ(ModelCatalog::publicKeyBase64.size(), 44u);
    EXPECT_EQ(ModelCatalog::publicKey().bytes().size(), 32u);
}

TEST(TransferAddress, TakesAddressesApartAsTheTransferWill) {
    // The scheme is turned to lower case, the last path component keeps its case, "%20" is decoded
    // to a space, and the query does not become part of the name.
    auto a = TransferAddress::parse("HTTPS://tarvello.app/a/b%20c.ZIP?x=1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, "https");
    EXPECT_EQ(a->host, "tarvello.app");
    EXPECT_EQ(a->lastPathComponent(), "b c.ZIP");
    // The third slash begins the path: the host between the second and third is empty.
    auto f = TransferAddress::parse("file:///tmp/model.safetensors");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isFile());
    EXPECT_EQ(f->path, "/tmp/model.safetensors");
    EXPECT_FALSE(TransferAddress::parse("no scheme"));
    EXPECT_FALSE(TransferAddress::parse(std::string("https://a\0b/", 12)));
}

} // namespace
} // namespace tarvello
