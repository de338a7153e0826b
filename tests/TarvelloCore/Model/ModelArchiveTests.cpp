/*
 * Checks that unpacking a model archive either reproduces its entries or fails with a ModelError,
 * and that nothing is written outside the destination. The ModelUnzip tests build an archive in
 * memory with makeModelZip, write it to a temporary folder and run ModelDownloader::unzip on it,
 * then compare the error and what lies on disk. A sibling folder named outside is the target for
 * escapes and must stay empty. The last test goes to ModelArchive::open directly, for its limits
 * and for damaged bytes.
 */
#include "Model/ModelArchive.h"
#include "Model/ModelDownloader.h"
#include "Model/ModelError.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/ModelZipWriter.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::makeModelZip;
using testing::ModelZipItem;
using testing::TempFolder;

// Every path below a folder, relative to it, links not followed.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> out;
    for (auto& item : fs::recursive_directory_iterator(folder))
        out.insert(fs::relative(item.path(), folder).string());
    return out;
}

class ModelUnzip : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(destination);
        fs::create_directories(folder.file("outside"));
    }
    // Turns the outcome into a value: nullopt for success, the error for a ModelError. Another
    // exception type passes through and fails the test.
    std::optional<ModelError> unzip(const std::vector<ModelZipItem>& items, bool zip64 = false,
                                    std::int64_t cap = 1'000'000) {
        const std::string archive = folder.file("archive.zip");
        fileio::writeAtomically(archive, makeModelZip(items, zip64));
        try {
            ModelDownloader::unzip(archive, destination, cap);
            return std::nullopt;
        } catch (const ModelError& error) {
            return error;
        }
    }

    TempFolder folder;
    const std::string destination = folder.file("staging/model");
};

// "sub/deep" has no entry of its own, so it must be made from the file's path. tokenizer.json is
// stored rather than compressed.
TEST_F(ModelUnzip, UnpacksFilesAndFoldersInPlace) {
    const std::string weights(300'000, '\x01');
    EXPECT_EQ(unzip({{"config.json", "{\"a\":1}"},
                     {"tokenizer.json", "{}", false},
                     {"sub/", "", false, 040755},
                     {"sub/deep/model.safetensors", weights}}),
              std::nullopt);
    EXPECT_EQ(listing(destination), (std::set<std::string>{"config.json", "tokenizer.json", "sub", "sub/deep",
                                                           "sub/deep/model.safetensors"}));
    EXPECT_EQ(fileio::readFile(destination + "/config.json"), "{\"a\":1}");
    EXPECT_EQ(fileio::readFile(destination + "/sub/deep/model.safetensors"), weights);
}

// Mode 0 carries no Unix type bits, so such entries must be taken as plain files; one is
// compressed and one stored.
TEST_F(ModelUnzip, ReadsZip64RecordsAndEntriesWithoutUnixModes) {
    EXPECT_EQ(unzip({{"a.txt", "alpha", true, 0}, {"b.txt", "beta", false, 0}}, true), std::nullopt);
    EXPECT_EQ(fileio::readFile(destination + "/a.txt"), "alpha");
    EXPECT_EQ(fileio::readFile(destination + "/b.txt"), "beta");
}

TEST_F(ModelUnzip, RefusesArchivesBeforeWritingAnything) {
    const auto outside = ModelError::installFailed("the archive contained a path outside its folder");
    const auto broken = ModelError::installFailed("the archive could not be unpacked");
    struct Case {
        const char* name;
        std::vector<ModelZipItem> items;
        ModelError expected;
    };
    // The first entry of each case is acceptable by itself, so an unpacker that wrote while
    // checking would leave it on disk and fail the empty-listing check. Links and names that could
    // lead out of the folder give the outside error; the other refusals give the general one. The
    // bomb holds 2,000,000 bytes against the default cap of 1,000,000.
    const Case cases[] = {
        {"a parent step", {{"ok.txt", "x"}, {"../x", "escaped"}}, outside},
        {"a parent step inside", {{"ok.txt", "x"}, {"a/../../outside/x", "escaped"}}, outside},
        {"an absolute name", {{"ok.txt", "x"}, {"/abs", "escaped"}}, outside},
        {"a backslash", {{"ok.txt", "x"}, {"..\\x", "escaped"}}, outside},
        {"a link", {{"ok.txt", "x"}, {"link", "../outside", true, 0120777}}, outside},
        {"a device", {{"ok.txt", "x"}, {"dev", "", false, 0020644}}, broken},
        {"a pipe", {{"ok.txt", "x"}, {"fifo", "", false, 0010644}}, broken},
        {"a name twice", {{"ok.txt", "x"}, {"ok.txt", "y"}}, broken},
        {"a folder where a file is", {{"ok.txt", "x"}, {"ok.txt/inner", "y"}}, broken},
        {"a file where a folder is", {{"d/inner", "x"}, {"d", "y"}}, broken},
        {"a folder listed twice", {{"d/", "", false, 040755}, {"d/", "", false, 040755}}, broken},
        {"an empty component", {{"ok.txt", "x"}, {"a//b", "y"}}, broken},
        {"a dot component", {{"ok.txt", "x"}, {"./b", "y"}}, broken},
        {"a bomb over the cap", {{"ok.txt", "x"}, {"zeros", std::string(2'000'000, '\0')}}, broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unzip(c.items), c.expected);
        EXPECT_TRUE(listing(destination).empty()) << "nothing written before every entry was checked";
        EXPECT_TRUE(listing(folder.file("outside")).empty());
        EXPECT_FALSE(fs::exists(folder.file("x")));
        EXPECT_FALSE(fs::exists("/abs"));
    }
}

TEST_F(ModelUnzip, EntriesThatLieAboutTheirContentAreRefusedNotCut) {
    const auto broken = ModelError::installFailed("the archive could not be unpacked");
    struct Case {
        const char* name;
        ModelZipItem item;
    };
    // The last two values of an item override the size and the CRC-32 that the archive states,
    // such as 1000 for a stream of 5,000,000 zeros in the first case.
    const Case cases[] = {
        // A small stated size over a large stream: the bomb that only inflating finds.
        {"more content than stated", {"bomb", std::string(5'000'000, '\0'), true, 0100644, 1000u}},
        {"less content than stated", {"short", "abc", true, 0100644, 4u}},
        {"a stored entry longer than stated", {"stored", "abcdef", false, 0100644, 3u}},
        {"a wrong CRC-32", {"crc", "payload", true, 0100644, std::nullopt, 12345u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike the cases refused up front, these may leave part of a file, so each starts with a
        // fresh destination.
        fs::remove_all(destination);
        fs::create_directories(destination);
        // The cap is raised to 100,000,000 so that it cannot be the reason for the refusal: even
        // 5,000,000 bytes fit under it, and only the mismatch is left.
        EXPECT_EQ(unzip({c.item}, false, 100'000'000), broken);
        // What was partly written stays inside the destination, which the caller deletes.
        for (const auto& path : listing(destination))
            EXPECT_LE(fs::file_size(destination + "/" + path), 1'000'000u) << path;
        EXPECT_TRUE(listing(folder.file("outside")).empty());
    }
}

TEST_F(ModelUnzip, ADestinationThatCannotBeOpenedOrListedFails) {
    const std::string archive = folder.file("a.zip");
    fileio::writeAtomically(archive, makeModelZip({{"a.txt", "x"}}));
    const auto broken = ModelError::installFailed("the archive could not be unpacked");
    // One destination does not exist, the other is a regular file; both must end in a ModelError,
    // not in a filesystem exception.
    for (const std::string& where : {folder.file("missing"), archive}) {
        try {
            ModelDownloader::unzip(archive, where);
            ADD_FAILURE() << where;
        } catch (const ModelError& error) {
            EXPECT_EQ(error, broken);
        }
    }
    // A link in place of the destination is not followed.
    fs::create_symlink(folder.file("outside"), folder.file("linked"));
    EXPECT_THROW(ModelDownloader::unzip(archive, folder.file("linked")), ModelError);
    EXPECT_TRUE(listing(folder.file("outside")).empty());
}

TEST_F(ModelUnzip, ExistingFilesAndLinksInTheDestinationAreNeverWrittenThrough) {
    // This link dangles: opening config.json for writing through it would create outside/target,
    // which is why the absence of that file is checked. The second link, further down, stands for
    // a folder on the way to the entry.
    fs::create_symlink(folder.file("outside/target"), destination + "/config.json");
    EXPECT_EQ(unzip({{"config.json", "{}"}}), ModelError::installFailed("the archive could not be unpacked"));
    EXPECT_FALSE(fs::exists(folder.file("outside/target")));
    // Removes the link itself, so the next refusal can come only from the linked folder.
    fs::remove(destination + "/config.json");
    fs::create_symlink(folder.file("outside"), destination + "/sub");
    EXPECT_EQ(unzip({{"sub/config.json", "{}"}}),
              ModelError::installFailed("the archive could not be unpacked"));
    EXPECT_TRUE(listing(folder.file("outside")).empty());
}

TEST(ModelArchive, RefusesWhatIsNoZipOrBreaksTheLimits) {
    TempFolder folder;
    const std::string path = folder.file("a.zip");
    // True only for a Refusal; a different exception leaves the lambda and fails the test.
    auto refused = [&](const std::string& bytes, ModelArchive::Limits limits = {}) {
        fileio::writeAtomically(path, bytes);
        try {
            ModelArchive::open(path, limits);
            return false;
        } catch (const ModelArchive::Refusal&) {
            return true;
        }
    };
    EXPECT_TRUE(refused(""));
    EXPECT_TRUE(refused("not a zip archive at all, but long enough to look"));
    const std::string good = makeModelZip({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // The unmodified archive passes with the default limits, so each refusal after it is due to
    // the one thing changed.
    EXPECT_FALSE(refused(good));
    ModelArchive::Limits fewEntries;
    fewEntries.maxEntries = 2;
    EXPECT_TRUE(refused(good, fewEntries));
    ModelArchive::Limits small;
    small.maxArchiveBytes = static_cast<std::int64_t>(good.size()) - 1;
    EXPECT_TRUE(refused(good, small));
    // Losing the last byte damages the end record; losing the first 10 leaves that record whole
    // but shifts the offsets it gives.
    EXPECT_TRUE(refused(good.substr(0, good.size() - 1)));
    EXPECT_TRUE(refused(good.substr(10)));
}

} // namespace
} // namespace tarvello
