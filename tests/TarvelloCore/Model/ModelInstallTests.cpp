/*
 * Exercises ModelDownloader::install from signed manifest to recorded installation, on real files
 * in a temporary folder. publish() writes the bytes, measures them and signs the result; install()
 * runs the download and turns a ModelError into a value; the tests then look at the store.
 * FakeTransfer answers https addresses from memory and passes file addresses to the system
 * transfer, so a mismatch can be made by changing the published file after signing. Several
 * failure tests begin with a working installation and check that it survives with no temporary
 * files beside it.
 */
#include "Actions/WebAddress.h"
#include "Model/ModelDownloader.h"
#include "Model/ModelError.h"
#include "Model/ModelManifest.h"
#include "Model/Transfer.h"
#include "Platform/MeteredNetwork.h"
#include "Support/Clock.h"
#include "Support/Concurrency.h"
#include "Support/FileIO.h"
#include "Support/FileIOTesting.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/ModelZipWriter.h"
#include "TarvelloCore/Model/TestSigningKey.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::makeModelZip;
using testing::ModelZipItem;
using testing::TempFolder;
using testing::TestSigningKey;

class FixedMeteredNetwork final : public MeteredNetwork {
  public:
    bool metered = false;
    int asked = 0;
    bool isMetered() override {
        ++asked;
        return metered;
    }
};

// Serves a fixed answer for any https address, and hands file addresses to the real transfer.
class FakeTransfer final : public Transfer {
  public:
    long status = 200;
    std::string body;
    bool failAfterBody = false; // as a cancelled or broken transfer does
    int requests = 0;
    // Sends the body in pieces of 7 bytes and stops before the piece that would pass maxBytes:
    // with a limit of 10 the first piece goes out, the second would make 14, and the caller gets
    // the first flag set after 7 bytes. The other flag reports that write refused a piece. The
    // body is sent whatever the status is.
    Outcome get(const Request& request) override {
        ++requests;
        if (request.address.rfind("file:", 0) == 0) return Transfer::system().get(request);
        std::int64_t sent = 0;
        for (std::size_t at = 0; at < body.size(); at += 7) {
            std::string_view piece = std::string_view(body).substr(at, 7);
            if (sent + static_cast<std::int64_t>(piece.size()) > request.maxBytes)
                return {status, true, false};
            if (!request.write(piece)) return {status, false, true};
            sent += static_cast<std::int64_t>(piece.size());
            // Progress comes before the cancel check, so a flag set inside the progress callback
            // stops the transfer at that same piece.
            if (request.progress) request.progress(sent);
            if (request.cancel && request.cancel->isSet())
                throw ModelError::network("the transfer was cancelled");
        }
        if (failAfterBody) throw ModelError::network("the connection was lost");
        return {status};
    }
};

// Every path below a folder, relative to it.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> out;
    // The error code makes a folder that does not exist give an empty set, which matters for a
    // store root that may not have been created.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        out.insert(fs::relative(it->path(), folder).string());
    return out;
}

class ModelInstall : public ::testing::Test {
  protected:
    // Hands out pointers to the fixture's own members, so those must outlive the downloader.
    // availableBytes reads its member at call time, so a test can change the free space between
    // installs; an empty value means unknown.
    ModelDownloader::Services services() {
        ModelDownloader::Services s;
        s.transfer = &transfer;
        s.meteredNetwork = &metered;
        s.availableBytes = [this](const std::string& folder) {
            askedFolder = folder;
            return available;
        };
        s.clock = &clock;
        s.random = &random;
        return s;
    }

    // A signed manifest for `bytes` published at `address` (a file address of `name` when empty).
    ModelManifest publish(const std::string& bytes, const std::string& name, std::string address = "") {
        // Size and digest are taken from the bytes as written here, so a test that rewrites the
        // file afterwards gets a mismatch. The file is written even for an https address, because
        // sha256Hex needs a path; what is then served is transfer.body, not this file.
        const std::string path = data.file("published/" + name);
        fs::create_directories(data.file("published"));
        fileio::writeAtomically(path, bytes);
        if (address.empty()) address = *WebAddress::fileAddress(path);
        ModelManifest m{"tarvello-embed-1",
                        "Tarvello Embed",
                        "2.0",
                        static_cast<std::int64_t>(bytes.size()),
                        ModelDownloader::sha256Hex(path),
                        address,
                        384,
                        "MIT",
                        ""};
        return key.signedManifest(m);
    }

    // Installs, recording every progress report; the error when it fails.
    std::optional<ModelError> install(const ModelManifest& m, const StopFlag* cancel = nullptr) {
        // Only ModelError becomes a value; a std::system_error passes through, so the test that
        // expects one calls the downloader directly.
        try {
            downloader.install(
                m,
                [this](double fraction) {
                    std::lock_guard lock(mutex);
                    reports.push_back(fraction);
                    // Asks the store while the final report is being delivered, as a look after
                    // install returns could not show which came first.
                    if (fraction == 1.0)
                        recordAtFullProgress = store.installed("tarvello-embed-1").has_value();
                },
                cancel);
            return std::nullopt;
        } catch (const ModelError& error) {
            return error;
        }
    }

    // An installation of version 1.0 that each failure must leave as it is.
    void installPrevious() {
        // publish gives every manifest version 2.0, so it is the text "old config" and not the
        // version that tells this installation from a later one. Clearing the reports leaves only
        // those of the installation under test.
        ASSERT_EQ(install(publish(makeModelZip({{"config.json", "old config"}}), "old.zip")), std::nullopt);
        reports.clear();
    }
    void expectPreviousIntact() {
        auto record = store.installed("tarvello-embed-1");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->version, "2.0");
        EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/config.json"), "old config");
        // An exact set, hidden names included, so a leftover .download- or .staging- entry fails
        // the comparison too.
        EXPECT_EQ(listing(store.root()),
                  (std::set<std::string>{"tarvello-embed-1", "tarvello-embed-1/installed.json",
                                         "tarvello-embed-1/model", "tarvello-embed-1/model/config.json"}))
            << "no download or staging folder stays behind";
    }

    TempFolder data;
    ModelStore store{data.file("Models")};
    TestSigningKey key;
    FakeTransfer transfer;
    FixedMeteredNetwork metered;
    std::optional<std::int64_t> available;
    std::string askedFolder;
    FixedClock clock{Date(1'750'000'000.5)};
    SeededRandomSource random{7};
    // Declared after the store, the key and the members that services() points to, since its
    // initialiser uses them; it is also destroyed before them.
    ModelDownloader downloader{store, key.publicKey(), {"tarvello.app", "www.tarvello.app"}, services()};
    std::mutex mutex;
    std::vector<double> reports;
    bool recordAtFullProgress = false;
};

TEST_F(ModelInstall, AGoodArchiveIsUnpackedRecordedAndReported) {
    const std::string weights(200'000, '\x07');
    auto m = publish(
        makeModelZip(
            {{"config.json", "{}"}, {"tokenizer.json", "{\"v\":1}"}, {"model.safetensors", weights, false}}),
        "model.zip");
    ModelStore::Installed record;
    ASSERT_NO_THROW(record = downloader.install(m, [&](double f) { reports.push_back(f); }));
    // The clock stands at 1,750,000,000.5 and the record holds whole seconds, so the half is
    // dropped. The recorded size is that of the archive, not of the unpacked files.
    EXPECT_EQ(record,
              (ModelStore::Installed{"tarvello-embed-1", "2.0", m.sizeBytes, 384, Date(1'750'000'000)}));
    EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/model.safetensors"), weights);
    EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/tokenizer.json"), "{\"v\":1}");
    EXPECT_EQ(listing(store.root()).count(".staging"), 0u);
    for (const auto& name : listing(store.root()))
        EXPECT_EQ(name.rfind(".", 0), std::string::npos) << name << " left behind";
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1.0);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i)
        EXPECT_LE(reports[i], 0.99);
    EXPECT_EQ(askedFolder, data.path()) << "free space is asked of the data folder";
}

TEST_F(ModelInstall, ProgressReachesOneOnlyOnceTheRecordIsWritten) {
    ASSERT_EQ(install(publish(makeModelZip({{"config.json", "{}"}}), "m.zip")), std::nullopt);
    EXPECT_TRUE(recordAtFullProgress);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 1);
}

// The ending is matched without regard to case, so MODEL.ZIP is unpacked, while a file with
// another ending is copied as it is. Installing the second over the first must leave no
// config.json behind: the payload folder is replaced, not merged.
TEST_F(ModelInstall, UpperCaseZipIsUnpackedAndOtherNamesAreCopiedUnderTheirName) {
    ASSERT_EQ(install(publish(makeModelZip({{"config.json", "zipped"}}), "MODEL.ZIP")), std::nullopt);
    EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/config.json"), "zipped");
    ASSERT_EQ(install(publish("raw weights", "model.safetensors")), std::nullopt);
    EXPECT_EQ(listing(store.payload("tarvello-embed-1")), (std::set<std::string>{"model.safetensors"}))
        << "the new installation replaced the old one whole";
    EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/model.safetensors"), "raw weights");
}

TEST_F(ModelInstall, AnUpperCaseDigestMatchesItsLowerCaseComputation) {
    auto m = publish("weights", "model.bin");
    for (char& c : m.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Signed again because the digest changed after publish had signed the manifest.
    m = key.signedManifest(m);
    EXPECT_EQ(install(m), std::nullopt);
}

TEST_F(ModelInstall, FailuresLeaveThePreviousInstallationIntact) {
    installPrevious();
    const std::string archive = makeModelZip({{"config.json", "new config"}});
    struct Case {
        const char* name;
        std::function<ModelManifest()> manifest;
        ModelError expected;
    };
    // Size is judged before digest: the two one-byte cases have a wrong digest as well, yet must
    // report the size.
    const Case cases[] = {
        {"one byte short",
         [&] {
             auto m = publish(archive, "short.zip");
             fileio::writeAtomically(data.file("published/short.zip"), archive.substr(1));
             return m;
         },
         ModelError::sizeMismatch()},
        {"one byte long",
         [&] {
             auto m = publish(archive, "long.zip");
             fileio::writeAtomically(data.file("published/long.zip"), archive + "!");
             return m;
         },
         ModelError::sizeMismatch()},
        {"a different digest",
         [&] {
             auto m = publish(archive, "digest.zip");
             auto changed = archive;
             // Flipping one bit keeps the length, so the size check passes and only the digest can
             // refuse.
             changed[changed.size() - 3] ^= 1;
             fileio::writeAtomically(data.file("published/digest.zip"), changed);
             return m;
         },
         ModelError::hashMismatch()},
        {"a parent step",
         [&] {
             return publish(makeModelZip({{"../x", "out"}}), "parent.zip");
         },
         ModelError::installFailed("the archive contained a path outside its folder")},
        {"an absolute name",
         [&] {
             return publish(makeModelZip({{"/abs-model-test", "out"}}), "abs.zip");
         },
         ModelError::installFailed("the archive contained a path outside its folder")},
        {"a link",
         [&] {
             return publish(makeModelZip({{"config.json", "/etc/passwd", true, 0120777}}), "l.zip");
         },
         ModelError::installFailed("the archive contained a path outside its folder")},
        {"a name twice",
         [&] {
             return publish(makeModelZip({{"config.json", "a"}, {"config.json", "b"}}), "twice.zip");
         },
         ModelError::installFailed("the archive could not be unpacked")},
        {"a bomb over the cap",
         [&] {
             // The zeros compress to a small archive that states their full 80,000,000 bytes. In
             // the next case the archive states 10 bytes, so only inflating shows the real amount.
             return publish(makeModelZip({{"zeros", std::string(80'000'000, '\0')}}), "bomb.zip");
         },
         ModelError::installFailed("the archive could not be unpacked")},
        {"a bomb that hides its size",
         [&] {
             return publish(makeModelZip({{"zeros", std::string(80'000'000, '\0'), true, 0100644, 10u}}),
                            "b2.zip");
         },
         ModelError::installFailed("the archive could not be unpacked")},
        {"not an archive", [&] { return publish("plain bytes", "fake.zip"); },
         ModelError::installFailed("the archive could not be unpacked")},
        {"a name that is not plain", [&] { return publish("weights", "model%20file.bin"); },
         ModelError::installFailed("the download's file name is not a plain name")},
        {"another model identifier",
         [&] {
             auto m = publish(archive, "other.zip");
             m.id = "other-model";
             // A fresh signature, so that the refusal comes from the identifier itself.
             return key.signedManifest(m);
         },
         ModelError::badManifest("numbers or id out of range")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(install(c.manifest()), c.expected);
        expectPreviousIntact();
        EXPECT_FALSE(fs::exists(data.file("x")));
        EXPECT_FALSE(fs::exists("/abs-model-test"));
        // Covers every case run so far, as the reports are cleared only before the loop.
        EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 0);
    }
}

TEST_F(ModelInstall, ARecordThatCannotBeWrittenLeavesThePreviousInstallation) {
    installPrevious();
    auto m = publish(makeModelZip({{"config.json", "new config"}}), "new.zip");
    {
        // Only install runs inside this scope: publishing comes before it and the check after it,
        // so their own file work does not meet the failure. The failed write surfaces as
        // std::system_error, not as a ModelError.
        fileio::testing::ScopedRenameFailure failure(ENOSPC);
        EXPECT_THROW(downloader.install(m, nullptr), std::system_error);
    }
    expectPreviousIntact();
}

TEST_F(ModelInstall, TooLittleFreeSpaceDownloadsNothingAndUnknownSpaceProceeds) {
    auto m = publish(makeModelZip({{"config.json", "{}"}}), "m.zip");
    // The least free space accepted is three times the download size: for 200 bytes, 599 is
    // refused and 600 is enough. The refusal must come before any request and before the store
    // folder is made.
    available = 3 * m.sizeBytes - 1;
    EXPECT_EQ(install(m), ModelError::notEnoughDiskSpace());
    EXPECT_EQ(transfer.requests, 0);
    EXPECT_FALSE(fs::exists(store.root()));
    available = 3 * m.sizeBytes;
    EXPECT_EQ(install(m), std::nullopt);
    available.reset();
    EXPECT_EQ(install(m), std::nullopt);
}

TEST_F(ModelInstall, AServerErrorFailsWithItsStatusAndLeavesNoFile) {
    installPrevious();
    transfer.status = 404;
    // Nine bytes against a signed size of seven, yet the status must be reported and not the size.
    transfer.body = "not found";
    auto m = publish("weights", "w.bin", "https://tarvello.app/w.bin");
    EXPECT_EQ(install(m), ModelError::network("the server answered 404"));
    expectPreviousIntact();
}

TEST_F(ModelInstall, ADownloadIsCutAtItsSignedSizeWhileItArrives) {
    transfer.body = std::string(10'000, 'x');
    // The manifest states 7 bytes, the length of "weights", while 10,000 are on offer. There is no
    // earlier installation here, so the store must end up empty.
    auto m = publish("weights", "w.bin", "https://tarvello.app/w.bin");
    std::int64_t largest = 0;
    try {
        downloader.install(m, [&](double f) { largest = std::max<std::int64_t>(largest, f * 100); });
        ADD_FAILURE();
    } catch (const ModelError& error) {
        EXPECT_EQ(error, ModelError::sizeMismatch());
    }
    EXPECT_TRUE(listing(store.root()).empty());
}

TEST_F(ModelInstall, ACancelledOrBrokenTransferLeavesNothingBehind) {
    installPrevious();
    transfer.body = std::string(1000, 'w');
    auto m = publish(transfer.body, "w.bin", "https://tarvello.app/w.bin");
    StopFlag cancel;
    std::string seenMidway;
    try {
        downloader.install(
            m,
            [&](double fraction) {
                // Looks for the partial file before cancelling; without that proof, the clean
                // store checked below could also mean that nothing had been written. The isSet
                // test limits this to the first report past half.
                if (fraction > 0.5 && !cancel.isSet()) {
                    for (const auto& name : listing(store.root()))
                        if (name.rfind(".download-", 0) == 0) seenMidway = name;
                    cancel.set();
                }
            },
            &cancel);
        ADD_FAILURE();
    } catch (const ModelError& error) {
        EXPECT_EQ(error, ModelError::network("the transfer was cancelled"));
    }
    EXPECT_FALSE(seenMidway.empty()) << "the download was on its way";
    expectPreviousIntact();

    // Now the whole body arrives with the right size and digest, but a transfer that ends in an
    // exception must still be discarded. This install gets no cancel flag, so the one set above
    // plays no part.
    transfer.failAfterBody = true;
    EXPECT_EQ(install(m), ModelError::network("the connection was lost"));
    expectPreviousIntact();
}

TEST_F(ModelInstall, AMeteredConnectionIsUsedOnlyWhenAllowed) {
    metered.metered = true;
    transfer.body = "weights";
    auto m = publish(transfer.body, "w.bin", "https://tarvello.app/w.bin");
    EXPECT_EQ(install(m), ModelError::network("the connection is metered"));
    EXPECT_EQ(transfer.requests, 0);
    downloader.setAllowsExpensiveNetwork(true);
    EXPECT_EQ(install(m), std::nullopt);
    downloader.setAllowsExpensiveNetwork(false);
    // Metered use is forbidden again at this point, so a file address treated as network use would
    // be refused. The unchanged count shows that the question is not even asked.
    const int asked = metered.asked;
    EXPECT_EQ(install(publish("weights", "local.bin")), std::nullopt) << "a file address uses no network";
    EXPECT_EQ(metered.asked, asked);
}

TEST_F(ModelInstall, StagingLeftByAnInterruptedInstallationIsSweptAtStart) {
    // The fixture's downloader already exists, so these leftovers are first met by the new one
    // below. Its constructor alone must remove them, the folder along with its contents.
    fs::create_directories(store.root() + "/.staging-5B2D8E9A-0000-4000-8000-000000000000/model");
    fileio::writeAtomically(store.root() + "/.download-5B2D8E9A-0000-4000-8000-000000000000", "partial");
    ModelDownloader fresh(store, key.publicKey(), {"tarvello.app"}, services());
    EXPECT_TRUE(listing(store.root()).empty());
}

TEST(ModelDownloaderDigest, Sha256OfAFileInLowerCaseHex) {
    TempFolder folder;
    fileio::writeAtomically(folder.file("abc"), "abc");
    EXPECT_EQ(ModelDownloader::sha256Hex(folder.file("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The length, 3,145,733 bytes, is odd, so reading in blocks of any even size ends on a short
    // one. The check is on the digest's length only: 32 bytes give 64 hex digits.
    fileio::writeAtomically(folder.file("big"), std::string(3 * 1048576 + 5, 'a'));
    EXPECT_EQ(ModelDownloader::sha256Hex(folder.file("big")).size(), 64u);
    EXPECT_THROW(ModelDownloader::sha256Hex(folder.file("missing")), std::system_error);
}

} // namespace
} // namespace tarvello
