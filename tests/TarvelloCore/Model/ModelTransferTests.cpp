/*
 * Runs the curl transfer against a small HTTP server on the loopback address, first through the
 * downloader's manifest fetch and then directly. A test registers an answer for a path, asks for
 * that path, and checks the returned value or the ModelError thrown. The fetch checks the host
 * before sending anything, then limits the size, reads the JSON and validates the manifest. The
 * direct tests cover the size cap, cancelling and redirects.
 */
#include "Model/CurlTransfer.h"
#include "Model/ModelDownloader.h"
#include "Model/ModelError.h"
#include "Model/ModelManifest.h"
#include "Platform/MeteredNetwork.h"
#include "Support/Concurrency.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/LoopbackHttpServer.h"
#include "TarvelloCore/Model/TestSigningKey.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvello {
namespace {

using testing::LoopbackHttpServer;
using testing::TempFolder;
using testing::TestSigningKey;

// The downloader must stay the last member: its initializer calls services(), which takes the
// addresses of curl and notMetered, and it also uses the folder and the key.
class ManifestFetch : public ::testing::Test {
  protected:
    ModelDownloader::Services services() {
        ModelDownloader::Services s;
        s.transfer = &curl;
        s.meteredNetwork = &notMetered;
        // No value means that the free space is unknown.
        s.availableBytes = [](const std::string&) { return std::nullopt; };
        return s;
    }
    ModelManifest manifest() const {
        return key.signedManifest({"tarvello-embed-1", "Tarvello Embed", "1.0", 5000, std::string(64, 'c'),
                                   "https://127.0.0.1/model.zip", 384, "MIT", ""});
    }
    // Turns the thrown error into a value that can be compared; no value means the fetch
    // succeeded. Any other exception type goes through and fails the test.
    std::optional<ModelError> fetchError(const std::string& address) {
        try {
            downloader.fetchManifest(address);
            return std::nullopt;
        } catch (const ModelError& error) {
            return error;
        }
    }

    LoopbackHttpServer server;
    TempFolder folder;
    TestSigningKey key;
    CurlTransfer curl;
    UnknownMeteredNetwork notMetered;
    ModelDownloader downloader{ModelStore(folder.file("Models")), key.publicKey(), {"127.0.0.1"}, services()};
};

TEST_F(ManifestFetch, ReturnsTheValidatedManifestWhateverTheStatus) {
    server.answer("/manifest?manifest=1", {200, manifest().json()});
    EXPECT_EQ(downloader.fetchManifest(server.address("/manifest?manifest=1")), manifest());
    // The body decides, not the status: a signed manifest sent with a 503 is accepted like one
    // sent with a 200.
    server.answer("/error", {503, manifest().json()});
    EXPECT_EQ(downloader.fetchManifest(server.address("/error")), manifest());
}

TEST_F(ManifestFetch, UnreadableAndUnsignedDocumentsFail) {
    auto document = nlohmann::json::parse(manifest().json());
    // The document is changed after signing, but reading comes before the signature check, so the
    // missing key is what gets reported.
    document.erase("dimension");
    server.answer("/missing", {200, document.dump()});
    EXPECT_EQ(fetchError(server.address("/missing")),
              ModelError::network("the manifest cannot be read: the key \"dimension\" is missing"));
    server.answer("/html", {200, "<html>maintenance</html>"});
    EXPECT_EQ(fetchError(server.address("/html")), ModelError::network("the manifest is not valid JSON"));
    auto forged = manifest();
    // The document still reads well; the size is part of the signed message, so 5001 no longer
    // matches the signature made for 5000.
    forged.sizeBytes += 1;
    server.answer("/forged", {200, forged.json()});
    EXPECT_EQ(fetchError(server.address("/forged")), ModelError::notSigned());
    // 2,000,000 bytes are more than 1 MiB, which is 1,048,576. The last argument makes the server
    // send no length, so the limit has to act on the data received.
    server.answer("/huge", {200, std::string(2'000'000, ' '), {}, false});
    EXPECT_EQ(fetchError(server.address("/huge")), ModelError::network("the manifest is larger than 1 MiB"));
}

TEST_F(ManifestFetch, AHostOutsideTheAllowedSetIsRefusedBeforeAnyRequest) {
    EXPECT_EQ(fetchError("http://localhost:" + server.address("/m").substr(17)), ModelError::wrongHost());
    EXPECT_EQ(fetchError("https://tarvello.app/m"), ModelError::wrongHost());
    EXPECT_EQ(fetchError("not an address"), ModelError::wrongHost());
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ManifestFetch, RedirectsAreFollowedOnlyToHttpsOnAnAllowedHost) {
    // The first target is https on a foreign host, the second an allowed host over plain http, so
    // each breaks one rule. The starting address itself may be http, as the server's addresses
    // are.
    server.answer("/away", {302, "", {"Location: https://evil.example/manifest"}});
    EXPECT_EQ(fetchError(server.address("/away")), ModelError::wrongHost());
    server.answer("/plain", {301, "", {"Location: " + server.address("/manifest")}});
    server.answer("/manifest", {200, manifest().json()});
    EXPECT_EQ(fetchError(server.address("/plain")),
              ModelError::network("the server redirected to an address that is not https"));
    // One request each for /away and /plain. A followed redirect to /manifest would make it three.
    EXPECT_EQ(server.requests(), 2) << "neither target was asked";
}

TEST_F(ManifestFetch, AnUnreachableServerIsANetworkError) {
    // Started only to obtain a loopback address, then deleted so that nothing listens there when
    // the fetch runs.
    LoopbackHttpServer* gone = new LoopbackHttpServer();
    const std::string address = gone->address("/m");
    delete gone;
    auto error = fetchError(address);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelError::Kind::network);
    EXPECT_FALSE(error->text().empty());
}

TEST(CurlTransfer, TheSizeCapHoldsWhileDataArrivesEvenWithoutALength) {
    LoopbackHttpServer server;
    server.answer("/big", {200, std::string(50'000, 'x'), {}, false});
    server.answer("/fits", {200, std::string(1000, 'y')});
    CurlTransfer curl;
    // Counts what reaches the writer. It may stay below the cap when a piece that would pass it is
    // withheld, hence the check for at most 1000.
    std::int64_t kept = 0;
    Transfer::Request request;
    request.maxBytes = 1000;
    request.write = [&](std::string_view piece) {
        kept += static_cast<std::int64_t>(piece.size());
        return true;
    };
    request.address = server.address("/big");
    EXPECT_TRUE(curl.get(request).tooLarge);
    EXPECT_LE(kept, 1000);
    // The same request is used again, so the counter starts over. A body of exactly maxBytes is
    // not too large.
    kept = 0;
    request.address = server.address("/fits");
    auto outcome = curl.get(request);
    EXPECT_FALSE(outcome.tooLarge);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(kept, 1000);
}

TEST(CurlTransfer, CancellingEndsAStalledTransfer) {
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer stalled{200, std::string(10'000, 'z')};
    // The server goes silent after 100 of 10,000 bytes. The flag is set on that last progress, so
    // the transfer must notice it while no more data arrives.
    stalled.stallAfter = 100;
    server.answer("/stall", stalled);
    CurlTransfer curl;
    StopFlag cancel;
    Transfer::Request request;
    request.address = server.address("/stall");
    request.maxBytes = 10'000;
    request.cancel = &cancel;
    request.write = [](std::string_view) { return true; };
    request.progress = [&](std::int64_t received) {
        if (received >= 100) cancel.set();
    };
    try {
        curl.get(request);
        // Reached only if the transfer returned instead of throwing.
        ADD_FAILURE();
    } catch (const ModelError& error) {
        EXPECT_EQ(error, ModelError::network("the transfer was cancelled"));
    }
}

TEST(CurlTransfer, ARedirectWithAnEndlessBodyIsCut) {
    LoopbackHttpServer server;
    // The target is https on a listed host, so the redirect itself is in order and the 200,000
    // bytes sent with it are what must fail.
    server.answer("/r", {302, std::string(200'000, 'r'), {"Location: https://127.0.0.1/x"}, false});
    CurlTransfer curl;
    Transfer::Request request;
    request.address = server.address("/r");
    request.redirectHosts = {"127.0.0.1"};
    request.maxBytes = 100;
    request.write = [](std::string_view) { return true; };
    try {
        curl.get(request);
        ADD_FAILURE();
    } catch (const ModelError& error) {
        EXPECT_EQ(error, ModelError::network("the redirect's body was too large"));
    }
}

TEST(CurlTransfer, RedirectsAreRefusedWhenNoHostIsAllowed) {
    LoopbackHttpServer server;
    server.answer("/r", {302, "", {"Location: https://127.0.0.1/x"}});
    CurlTransfer curl;
    Transfer::Request request;
    // redirectHosts is left empty, and that means no redirect at all, even to https.
    request.address = server.address("/r");
    request.maxBytes = 100;
    request.write = [](std::string_view) { return true; };
    EXPECT_THROW(curl.get(request), ModelError);
}

} // namespace
} // namespace tarvello
