/*
 * Checks the folder that holds installed models, working on real files in a temporary folder. Each
 * model has its own folder under the root, with the record installed.json beside a payload folder,
 * and it counts as installed only when both are usable. The tests write a record and read it back,
 * measure and remove a model, swap a new installation in for an old one, and clear what an
 * interrupted installation leaves behind.
 */
#include "Model/ModelStore.h"

#include "Model/ModelManifest.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The temporary folder is declared first because the store's path is made from it; it is also
// destroyed last.
class ModelStoreFolder : public ::testing::Test {
  protected:
    TempFolder folder;
    ModelStore store{folder.file("Models")};
    ModelManifest manifest{"tarvello-embed-1", "n", "1.2", 1234, std::string(64, 'a'), "u", 384, "l", "s"};
};

TEST_F(ModelStoreFolder, ARecordCountsOnlyWithItsPayloadFolder) {
    EXPECT_FALSE(store.installed("tarvello-embed-1"));
    // The fraction .75 is there to be dropped: the record keeps 1,700,000,000, which is
    // 2023-11-14T22:13:20Z.
    store.record(manifest, Date(1'700'000'000.75));
    EXPECT_FALSE(store.installed("tarvello-embed-1")) << "no payload folder yet";
    fs::create_directories(store.payload("tarvello-embed-1"));
    auto record = store.installed("tarvello-embed-1");
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (ModelStore::Installed{"tarvello-embed-1", "1.2", 1234, 384, Date(1'700'000'000)}))
        << "whole seconds";
    // The exact text is compared: keys in alphabetical order, no spaces, the date in UTC. Of the
    // manifest only the identifier, version, size and dimension are kept.
    EXPECT_EQ(
        fileio::readFile(store.folder("tarvello-embed-1") + "/installed.json"),
        R"({"dimension":384,"id":"tarvello-embed-1","installedAt":"2023-11-14T22:13:20Z","sizeBytes":1234,"version":"1.2"})");
}

TEST_F(ModelStoreFolder, RecordsThatDoNotReadCountAsNothing) {
    // With the payload folder present, an empty result below can only come from the record.
    fs::create_directories(store.payload("m"));
    const std::string path = store.folder("m") + "/installed.json";
    // In turn: no date, a date that does not parse, a number as version, a fractional size, an
    // array instead of an object, and an empty file.
    for (const char* text :
         {R"({"id":"m","version":"1","sizeBytes":1,"dimension":2})",
          R"({"id":"m","version":"1","sizeBytes":1,"dimension":2,"installedAt":"yesterday"})",
          R"({"id":"m","version":1,"sizeBytes":1,"dimension":2,"installedAt":"2024-01-01T00:00:00Z"})",
          R"({"id":"m","version":"1","sizeBytes":1.5,"dimension":2,"installedAt":"2024-01-01T00:00:00Z"})",
          "[]", ""}) {
        fileio::writeAtomically(path, text);
        EXPECT_FALSE(store.installed("m")) << text;
    }
    // Here every needed key reads, so the record counts, even with an unknown key "x" and another
    // model's identifier.
    fileio::writeAtomically(
        path,
        R"({"id":"other","version":"1","sizeBytes":1,"dimension":2,"installedAt":"2024-01-01T00:00:00Z","x":0})");
    EXPECT_TRUE(store.installed("m")) << "the identifier inside is not compared";
}

TEST_F(ModelStoreFolder, DiskUsageCountsEveryFileAndRemovalTakesTheWholeFolder) {
    EXPECT_EQ(store.diskUsage("tarvello-embed-1"), 0);
    EXPECT_NO_THROW(store.remove("tarvello-embed-1")) << "removing what is not there changes nothing";
    // A subfolder and a hidden file make sure the count goes into depth and skips nothing: 1000 +
    // 24 = 1024 bytes of payload.
    fs::create_directories(store.payload("tarvello-embed-1") + "/sub");
    fileio::writeAtomically(store.payload("tarvello-embed-1") + "/a", std::string(1000, 'a'));
    fileio::writeAtomically(store.payload("tarvello-embed-1") + "/sub/.hidden", std::string(24, 'b'));
    // The link adds nothing to the sum below, neither its own size nor its target's.
    fs::create_symlink("/etc/passwd", store.payload("tarvello-embed-1") + "/link");
    store.record(manifest, Date(0));
    // The record lies beside the payload, not in it, and is counted too. Its size is taken from
    // the disk so the sum does not depend on its wording.
    const auto recordSize = fs::file_size(store.folder("tarvello-embed-1") + "/installed.json");
    EXPECT_EQ(store.diskUsage("tarvello-embed-1"), static_cast<std::int64_t>(1024 + recordSize));
    fs::create_directories(store.folder("other"));
    fileio::writeAtomically(store.folder("other") + "/keep", "x");
    store.remove("tarvello-embed-1");
    EXPECT_FALSE(fs::exists(store.folder("tarvello-embed-1")));
    EXPECT_TRUE(fs::exists(store.folder("other") + "/keep"));
    // Removal deletes the link itself and does not follow it.
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

TEST_F(ModelStoreFolder, ReplacingKeepsTheWorkingInstallationUntilTheNewOneIsIn) {
    // Builds a complete installation in whatever folder it is given: a payload in "model" and the
    // record next to it. The record names the fixture's manifest wherever the folder is.
    auto makeModel = [&](const std::string& where, const std::string& content) {
        fs::create_directories(where + "/model");
        fileio::writeAtomically(where + "/model/config.json", content);
        ModelStore::writeRecord(where, manifest, Date(0));
    };
    makeModel(store.folder("tarvello-embed-1"), "old");
    // A new folder that cannot move in: the old installation is back in place, whole.
    EXPECT_THROW(store.replace("tarvello-embed-1", store.root() + "/.staging-missing", ".staging-aside"),
                 fs::filesystem_error);
    EXPECT_TRUE(store.installed("tarvello-embed-1"));
    EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/config.json"), "old");
    EXPECT_FALSE(fs::exists(store.root() + "/.staging-aside"));

    makeModel(store.root() + "/.staging-new", "new");
    // The second argument is a full path, the third only a name inside the root. The new folder is
    // moved, not copied, so its staging path is gone afterwards.
    store.replace("tarvello-embed-1", store.root() + "/.staging-new", ".staging-aside");
    EXPECT_EQ(fileio::readFile(store.payload("tarvello-embed-1") + "/config.json"), "new");
    EXPECT_FALSE(fs::exists(store.root() + "/.staging-new"));
    EXPECT_FALSE(fs::exists(store.root() + "/.staging-aside"))
        << "the old one is deleted once the new one is in";

    makeModel(store.root() + "/.staging-first", "first");
    // Nothing is installed under "fresh", so there is no old folder to set aside and the move
    // alone must do.
    store.replace("fresh", store.root() + "/.staging-first", ".staging-aside");
    EXPECT_EQ(fileio::readFile(store.payload("fresh") + "/config.json"), "first");
}

TEST_F(ModelStoreFolder, SweepingRemovesOnlyWhatAnInstallationLeft) {
    // The two leftovers are a folder and a plain file, so the sweep has to handle both. An
    // installed model and a file it does not know must stay.
    fs::create_directories(store.root() + "/.staging-0A1B/model");
    fileio::writeAtomically(store.root() + "/.download-0A1B", "partial");
    fs::create_directories(store.payload("tarvello-embed-1"));
    fileio::writeAtomically(store.root() + "/notes.txt", "mine");
    store.sweepLeftovers();
    EXPECT_FALSE(fs::exists(store.root() + "/.staging-0A1B"));
    EXPECT_FALSE(fs::exists(store.root() + "/.download-0A1B"));
    EXPECT_TRUE(fs::exists(store.payload("tarvello-embed-1")));
    EXPECT_TRUE(fs::exists(store.root() + "/notes.txt"));
}

} // namespace
} // namespace tarvello
