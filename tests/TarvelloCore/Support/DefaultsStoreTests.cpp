#include "Support/DefaultsStore.h"

#include "Localization/Localization.h"
#include "Support/FileIO.h"
#include "Support/FileIOTesting.h"
#include "Support/JsonBounds.h"
#include "TarvelloCore/Support/KilledMidWrite.h"
#include "TarvelloCore/Support/PipeInPlace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace tarvello {
namespace {

class DefaultsStoreTests : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvello-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/config/Tarvello/defaults.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Where a file the store cannot take is put, on the fixed clock's day.
    std::string aside() const { return path_ + ".damaged-20240501T093000Z"; }
    DefaultsStore open() const { return DefaultsStore(path_, clock_); }
    // Writes as the store does, until `full` says the disk is full.
    static DefaultsStore::FileWriter writerFillingTheDiskWhen(const std::atomic<bool>& full) {
        return [&full](const std::string& path, const std::string& text) -> std::optional<std::string> {
            if (full) return "cannot write " + path + ": No space left on device";
            if (auto error = fileio::createPrivateFolder(std::filesystem::path(path).parent_path().string()))
                return error;
            return fileio::writeAtomically(path, text, 0600);
        };
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(Date(1714555800));
    std::string folder_;
    std::string path_;
};

TEST_F(DefaultsStoreTests, RoundTripOfPlainValues) {
    {
        DefaultsStore store(path_);
        EXPECT_FALSE(store.has("tarvello.contentVersion"));
        EXPECT_EQ(store.setInt("tarvello.contentVersion", 3), std::nullopt);
        EXPECT_EQ(store.setString("tarvello.eventFingerprint", "abc \xC3\xA9"), std::nullopt);
        EXPECT_EQ(store.setBool("tarvello.fullScanPending", true), std::nullopt);
        EXPECT_EQ(store.setDouble("ratio", 0.5), std::nullopt);
        EXPECT_EQ(store.set("tarvello.settings.v1", nlohmann::json{{"resultLimit", 12}, {"roots", {"~"}}}),
                  std::nullopt);
        EXPECT_EQ(store.setInt("gone", 1), std::nullopt);
        EXPECT_EQ(store.remove("gone"), std::nullopt);
    }
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    DefaultsStore reopened(path_);
    EXPECT_EQ(reopened.getInt("tarvello.contentVersion"), 3);
    EXPECT_EQ(reopened.getString("tarvello.eventFingerprint"), "abc \xC3\xA9");
    EXPECT_EQ(reopened.getBool("tarvello.fullScanPending"), true);
    EXPECT_EQ(reopened.getDouble("ratio"), 0.5);
    EXPECT_FALSE(reopened.has("gone"));
    nlohmann::json settings;
    ASSERT_TRUE(reopened.get("tarvello.settings.v1", settings));
    EXPECT_TRUE(settings.is_object()); // an object, not a string holding JSON
    EXPECT_EQ(settings["resultLimit"], 12);
    // Wrong types read as missing.
    EXPECT_EQ(reopened.getInt("tarvello.eventFingerprint"), std::nullopt);
    EXPECT_EQ(reopened.getBool("tarvello.contentVersion"), std::nullopt);
    EXPECT_EQ(reopened.getDouble("tarvello.contentVersion"), 3.0);
}

TEST_F(DefaultsStoreTests, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    const std::pair<std::string, std::string> damaged[] = {
        {"truncated", "{\"tarvello.contentVersion\": 3"},
        // Writing this back indented would take gigabytes.
        {"nested 200,000 deep", "{\"a\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}"},
        {"nested one level too deep", "{\"a\": " + std::string(DefaultsStore::maxNesting, '[') +
                                          std::string(DefaultsStore::maxNesting, ']') + "}"},
        {"not an object", "[1, 2, 3]"},
        // A document of it would take far more memory than the file.
        // Compact, but written back indented it would be larger than the store writes.
        {"indentation past the cap",
         [] {
             const std::size_t count = DefaultsStore::maxFileBytes / (2 * 61) + 1;
             std::string text = "{\"a\": " + std::string(59, '[') + "[0";
             for (std::size_t i = 1; i < count; ++i)
                 text += ",0";
             return text + "]" + std::string(59, ']') + "}";
         }()},
        {"more values than any settings file",
         [] {
             std::string text = "{\"a\": [0";
             for (std::size_t i = 1; i < jsonbounds::maxElements; ++i)
                 text += ",0";
             return text + "]}";
         }()},
        {"broken UTF-8", "{\"a\": \"\xFF\"}"},
        {"empty", ""},
    };
    for (const auto& [label, contents] : damaged) {
        SCOPED_TRACE(label);
        std::filesystem::remove_all(folder_ + "/config");
        ASSERT_EQ(fileio::createFolders(folder_ + "/config/Tarvello"), std::nullopt);
        ASSERT_EQ(fileio::writeAtomically(path_, contents), std::nullopt);
        DefaultsStore store = open();
        EXPECT_FALSE(store.has("tarvello.contentVersion"));
        EXPECT_FALSE(fileio::exists(path_));
        EXPECT_EQ(fileio::readFile(aside()), contents);
        EXPECT_EQ(store.setAsideAtStart(), aside()) << "where the file went, for the notice";
        EXPECT_EQ(store.setInt("tarvello.contentVersion", 3), std::nullopt);
        EXPECT_EQ(fileio::readFile(aside()), contents);
    }
}

TEST_F(DefaultsStoreTests, AFileReadOrMissingIsNotSetAside) {
    EXPECT_EQ(open().setAsideAtStart(), std::nullopt);
    ASSERT_EQ(open().setInt("tarvello.contentVersion", 3), std::nullopt);
    EXPECT_EQ(open().setAsideAtStart(), std::nullopt);
}

// A save ended half-way (a kill, a logout) leaves the partial copy it was writing beside the
// file; the next start removes it, and nothing else that merely looks like one.
TEST_F(DefaultsStoreTests, APartialCopyLeftByASaveCutShortIsRemovedAtTheNextStart) {
    ASSERT_EQ(open().setString("settings", "kept"), std::nullopt);
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    auto partialCopies = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("defaults.json.tmp-"))
                names.push_back(entry.path().filename().string());
        return names;
    };
    ASSERT_TRUE(testing::killedMidWrite([&] {
        DefaultsStore store(path_, clock_);
        (void)store.setString("snippets", std::string(1 << 20, 's'));
    }));
    const std::vector<std::string> left = partialCopies();
    ASSERT_EQ(left.size(), 1u) << "the killed save left its partial copy";
    EXPECT_EQ(std::filesystem::file_size(folder / left[0]), 4096u);

    // Neighbours that are not the store's partial copies.
    const std::vector<std::string> others = {
        "defaults.json.tmp-abc",           "defaults.json.tmp-ABCDEFG",
        "defaults.json.tmp-ab_def",        "other.json.tmp-AbC123",
        "xdefaults.json.tmp-AbC123",       "defaults.json.damaged-20240501T093000Z",
        "defaults.json.tmp-AbC123.partial"};
    for (const std::string& name : others)
        ASSERT_EQ(fileio::writeAtomically((folder / name).string(), "theirs"), std::nullopt);
    std::filesystem::create_directory(folder / "defaults.json.tmp-Folder");
    ASSERT_EQ(fileio::writeAtomically((folder / "target").string(), "linked"), std::nullopt);
    std::filesystem::create_symlink(folder / "target", folder / "defaults.json.tmp-Linked");

    const DefaultsStore store = open();
    EXPECT_EQ(store.getString("settings"), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder / left[0]));
    for (const std::string& name : others)
        EXPECT_EQ(fileio::readFile((folder / name).string()), "theirs") << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "defaults.json.tmp-Folder"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "defaults.json.tmp-Linked"));
    EXPECT_EQ(fileio::readFile((folder / "target").string()), "linked");
}

// A copy of the file made aside (before a change drops what could not be read) and cut short
// leaves its ".partial" copy, or that copy's temporary file; the file itself was not changed
// yet, so the next start removes them. Finished copies and other names stay.
TEST_F(DefaultsStoreTests, ACopyAsideCutShortIsRemovedAtTheNextStart) {
    ASSERT_EQ(open().setString("settings", "kept"), std::nullopt);
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    const std::vector<std::string> leftovers = {
        "defaults.json.unreadable-20261217T101010Z.partial",
        "defaults.json.unreadable-20261217T101010Z.partial.tmp-AbC123",
        "defaults.json.x-20000101T000000Z.partial",
    };
    const std::vector<std::string> others = {
        "defaults.json.unreadable-20261217T101010Z",        // a finished copy
        "defaults.json.unreadable-20261217T101010Z-2",      // another one
        "defaults.json.damaged-20261217T101010Z",           // set aside at a start
        "defaults.json.unreadable-2026121T101010Z.partial", // not a time
        "defaults.json.unreadable-20261217T1010100.partial",
        "defaults.json-20261217T101010Z.partial", // no suffix
        "defaults.json.unreadable-20261217T101010Z.partial.tmp-AbC12",
        "other.json.unreadable-20261217T101010Z.partial",
        "defaults.json.unreadable-20261217T101010Z.partial2",
    };
    for (const std::string& name : leftovers)
        ASSERT_EQ(fileio::writeAtomically((folder / name).string(), "copy"), std::nullopt);
    for (const std::string& name : others)
        ASSERT_EQ(fileio::writeAtomically((folder / name).string(), "theirs"), std::nullopt);
    std::filesystem::create_directory(folder / "defaults.json.unreadable-20261217T111111Z.partial");

    const DefaultsStore store = open();
    EXPECT_EQ(store.getString("settings"), "kept");
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : others)
        EXPECT_EQ(fileio::readFile((folder / name).string()), "theirs") << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "defaults.json.unreadable-20261217T111111Z.partial"));
}

TEST_F(DefaultsStoreTests, ReloadPicksUpHandEdits) {
    DefaultsStore store(path_);
    ASSERT_EQ(store.setInt("tarvello.catchUpVersion", 1), std::nullopt);
    ASSERT_EQ(fileio::writeAtomically(path_, "{\"tarvello.catchUpVersion\": 2.0, \"x\": true}"),
              std::nullopt);
    store.reload();
    EXPECT_EQ(store.getInt("tarvello.catchUpVersion"), 2);
    EXPECT_EQ(store.getBool("x"), true);
}

TEST_F(DefaultsStoreTests, FailedSaveIsReportedAndKeepsValueAndOldFile) {
    DefaultsStore store(path_);
    ASSERT_EQ(store.setInt("tarvello.eventID", 10), std::nullopt);
    {
        fileio::testing::ScopedRenameFailure failure(EIO);
        EXPECT_TRUE(store.setInt("tarvello.eventID", 11).has_value());
    }
    EXPECT_EQ(store.getInt("tarvello.eventID"), 11);
    EXPECT_EQ(DefaultsStore(path_).getInt("tarvello.eventID"), 10);
    EXPECT_TRUE(store.setDouble("bad", std::nan("")).has_value());
}

// A value set again as the file holds it writes nothing, unless a change is not on disk: after
// a failed write the next set writes the file, even of the value already set.
TEST_F(DefaultsStoreTests, AValueTheFileHoldsAlreadyIsNotWrittenAgain) {
    std::atomic<bool> full = false;
    int writes = 0;
    const auto fill = writerFillingTheDiskWhen(full);
    DefaultsStore store(path_, clock_, [&](const std::string& path, const std::string& text) {
        ++writes;
        return fill(path, text);
    });
    ASSERT_EQ(store.setInt("tarvello.version", 2), std::nullopt);
    ASSERT_EQ(store.setString("tarvello.mark", "a"), std::nullopt);
    ASSERT_EQ(writes, 2);
    EXPECT_EQ(store.setInt("tarvello.version", 2), std::nullopt);
    EXPECT_EQ(store.setString("tarvello.mark", "a"), std::nullopt);
    EXPECT_EQ(writes, 2) << "nothing changed";

    full = true;
    EXPECT_TRUE(store.setString("tarvello.mark", "b").has_value());
    EXPECT_TRUE(store.setString("tarvello.mark", "b").has_value()) << "not on disk: written again, and said";
    full = false;
    EXPECT_EQ(store.setInt("tarvello.version", 2), std::nullopt);
    EXPECT_EQ(writes, 5);
    EXPECT_EQ(DefaultsStore(path_).getString("tarvello.mark"), "b");

    // A file read at start counts as on disk.
    DefaultsStore again(path_, clock_, [&](const std::string& path, const std::string& text) {
        ++writes;
        return fill(path, text);
    });
    EXPECT_EQ(again.setString("tarvello.mark", "b"), std::nullopt);
    EXPECT_EQ(writes, 5);
}

TEST_F(DefaultsStoreTests, NestingUpToTheLimitIsKept) {
    // Brackets inside texts do not count.
    const std::string deep = std::string(DefaultsStore::maxNesting - 1, '[') + "\"[[[{{{\\\"[\"" +
                             std::string(DefaultsStore::maxNesting - 1, ']');
    ASSERT_EQ(fileio::createFolders(folder_ + "/config/Tarvello"), std::nullopt);
    ASSERT_EQ(fileio::writeAtomically(path_, "{\"a\": " + deep + ", \"b\": 1}"), std::nullopt);
    DefaultsStore store = open();
    EXPECT_EQ(store.getInt("b"), 1);
    EXPECT_FALSE(fileio::exists(aside()));
}

TEST_F(DefaultsStoreTests, PipeInPlaceOfTheFileNeverStallsTheStartAndIsSetAside) {
    ASSERT_EQ(fileio::createFolders(folder_ + "/config/Tarvello"), std::nullopt);
    testing::makePipe(path_);
    std::optional<bool> had;
    EXPECT_TRUE(testing::finishesWithin([&] { had = open().has("x"); }, path_));
    EXPECT_EQ(had, false);
    EXPECT_TRUE(testing::isPipe(aside()));
    // The same through reload().
    DefaultsStore store = open();
    ASSERT_EQ(store.setBool("x", true), std::nullopt);
    std::filesystem::remove(path_);
    testing::makePipe(path_);
    EXPECT_TRUE(testing::finishesWithin([&] { store.reload(); }, path_));
    EXPECT_FALSE(store.has("x"));
    EXPECT_TRUE(testing::isPipe(aside() + "-2"));
}

TEST_F(DefaultsStoreTests, EachSetAsideKeepsItsOwnPrivateCopy) {
    ASSERT_EQ(fileio::createFolders(folder_ + "/config/Tarvello"), std::nullopt);
    const std::string copies[] = {"{\"settings\": 1", "{\"settings\": 2", "{\"settings\": 3"};
    for (const std::string& contents : copies) {
        ASSERT_EQ(fileio::writeAtomically(path_, contents, 0644), std::nullopt);
        EXPECT_FALSE(open().has("settings"));
    }
    const std::string names[] = {aside(), aside() + "-2", aside() + "-3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fileio::readFile(names[i]), copies[i]) << names[i];
        EXPECT_EQ(modeOf(names[i]), 0600u) << names[i];
    }
    clock_->advance(3600);
    ASSERT_EQ(fileio::writeAtomically(path_, "[]"), std::nullopt);
    EXPECT_FALSE(open().has("settings"));
    EXPECT_EQ(fileio::readFile(path_ + ".damaged-20240501T103000Z"), "[]");
}

TEST_F(DefaultsStoreTests, AnExistingConfigurationFolderOpenToOthersIsMadePrivate) {
    const std::string config = folder_ + "/config/Tarvello";
    ASSERT_EQ(fileio::createFolders(config, 0755), std::nullopt);
    ASSERT_EQ(modeOf(config), 0755u);
    {
        DefaultsStore store = open(); // no file yet: nothing to read, nothing changed
        ASSERT_EQ(store.setInt("n", 1), std::nullopt);
    }
    EXPECT_EQ(modeOf(config), 0700u);
    ASSERT_EQ(chmod(config.c_str(), 0755), 0);
    EXPECT_EQ(open().getInt("n"), 1); // loading alone tightens it too
    EXPECT_EQ(modeOf(config), 0700u);
}

TEST_F(DefaultsStoreTests, AChangeThatWouldMakeAFileTheNextStartSetsAsideIsRefusedAndTheOldValueStays) {
    l10n::setLanguage("en");
    EXPECT_EQ(DefaultsStore::tooLargeMessage(),
              "Tarvello's settings would grow past 32 MB; this change was not kept.");
    DefaultsStore store = open();
    ASSERT_EQ(store.setString("settings", "small"), std::nullopt);
    ASSERT_EQ(store.setInt("other", 7), std::nullopt);
    const std::string before = *fileio::readFile(path_);

    // The whole pretty-printed file counts: a value that fits alone may not fit beside the others.
    const std::size_t room = DefaultsStore::maxFileBytes - before.size() + std::string("small").size();
    nlohmann::json deep = 1;
    for (std::size_t i = 0; i < DefaultsStore::maxNesting; ++i)
        deep = nlohmann::json::array({deep});
    const struct {
        const char* name;
        const char* key;
        nlohmann::json value;
    } refused[] = {
        {"a stored value grown one byte past the cap", "settings", std::string(room + 1, 'x')},
        {"a new key past the cap", "added", std::string(DefaultsStore::maxFileBytes, 'x')},
        {"a value nested deeper than the store reads", "added", deep},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(store.set(c.key, c.value), DefaultsStore::tooLargeMessage()) << c.name;
        EXPECT_EQ(store.getString("settings"), "small") << c.name;
        EXPECT_FALSE(store.has("added")) << c.name;
        EXPECT_EQ(fileio::readFile(path_), before) << c.name;
    }

    // Exactly at the cap the value is kept, and the next start reads every key.
    ASSERT_EQ(store.setString("settings", std::string(room, 'x')), std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(path_), DefaultsStore::maxFileBytes);
    const DefaultsStore reopened = open();
    EXPECT_EQ(reopened.getString("settings")->size(), room);
    EXPECT_EQ(reopened.getInt("other"), 7);
    EXPECT_FALSE(std::filesystem::exists(aside()));
}

TEST_F(DefaultsStoreTests, AChangeWithMoreValuesThanTheStoreKeepsIsRefusedAndTheOldValueStays) {
    DefaultsStore store = open();
    ASSERT_EQ(store.setInt("other", 7), std::nullopt);
    // The file's object, "other" and the list itself take three values.
    const auto zeros = [](std::size_t count) { return nlohmann::json(std::vector<int>(count, 0)); };
    const std::size_t most = DefaultsStore::maxElements - 3;
    EXPECT_EQ(store.set("settings", zeros(most + 1)), DefaultsStore::tooLargeMessage());
    EXPECT_EQ(store.set(DefaultsStore::prepare("settings", zeros(most + 1))),
              DefaultsStore::tooLargeMessage());
    EXPECT_FALSE(store.has("settings"));

    // Exactly at the cap the value is kept, and the next start reads it; a value replaced
    // or removed gives its count back.
    ASSERT_EQ(store.set("settings", zeros(most)), std::nullopt);
    EXPECT_EQ(store.setInt("other", 8), std::nullopt);
    EXPECT_EQ(store.set("more", 1), DefaultsStore::tooLargeMessage());
    const DefaultsStore reopened = open();
    nlohmann::json value;
    ASSERT_TRUE(reopened.get("settings", value));
    EXPECT_EQ(value.size(), most);
    EXPECT_FALSE(std::filesystem::exists(aside()));
    ASSERT_EQ(store.set("settings", zeros(most - 1)), std::nullopt);
    EXPECT_EQ(store.set("more", 1), std::nullopt);
    ASSERT_EQ(store.remove("settings"), std::nullopt);
    EXPECT_EQ(store.set("settings", zeros(most - 1)), std::nullopt);
}

// A writer that holds the first write until it is let go, and notes every text and the thread
// that wrote it.
struct HeldWriter {
    std::promise<void> entered;
    std::shared_future<void> busy = entered.get_future().share();
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, std::string>> written;

    DefaultsStore::FileWriter writer() {
        return [this](const std::string& path, const std::string& text) {
            {
                std::lock_guard lock(mutex);
                if (written.empty()) entered.set_value();
                written.emplace_back(std::this_thread::get_id(), text);
            }
            released.wait();
            if (auto error = fileio::createPrivateFolder(std::filesystem::path(path).parent_path().string()))
                return error;
            return fileio::writeAtomically(path, text, 0600);
        };
    }
};

TEST_F(DefaultsStoreTests, APreparedValueIsSwappedInAtOnceAndWrittenInOrderByTheStoresWriter) {
    HeldWriter held;
    DefaultsStore store(path_, clock_, held.writer());
    // Encoding happens where prepare runs; setting it neither encodes nor waits for the disk.
    DefaultsStore::Prepared first = DefaultsStore::prepare("settings", "first");
    EXPECT_EQ(store.set(std::move(first)), std::nullopt);
    EXPECT_EQ(store.getString("settings"), "first");
    held.busy.wait(); // the store's writer holds the first file
    EXPECT_EQ(store.set(DefaultsStore::prepare("settings", "second")), std::nullopt)
        << "returns while a write is held";
    EXPECT_EQ(store.getString("settings"), "second");
    EXPECT_FALSE(fileio::exists(path_));

    // A refusal is said at once and keeps the old value.
    EXPECT_EQ(store.set(DefaultsStore::prepare("settings", std::string(DefaultsStore::maxFileBytes, 'x'))),
              DefaultsStore::tooLargeMessage());
    EXPECT_EQ(store.getString("settings"), "second");

    held.letGo.set_value();
    store.flush();
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "second");
    EXPECT_EQ(modeOf(path_), 0600u);
    {
        std::lock_guard lock(held.mutex);
        ASSERT_EQ(held.written.size(), 2u);
        EXPECT_NE(held.written[0].first, std::this_thread::get_id());
        EXPECT_NE(held.written[0].second.find("\"first\""), std::string::npos);
        // Never an earlier value after a later one.
        EXPECT_NE(held.written[1].second.find("\"second\""), std::string::npos);
    }

    // A plain set after a prepared one is what stays on disk, and it is written before it returns.
    store.set(DefaultsStore::prepare("settings", "third"));
    ASSERT_EQ(store.setString("settings", "fourth"), std::nullopt);
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "fourth");
    store.flush();
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "fourth");
}

// Why a change was not kept, or not written, comes back as a value, from a plain write at once
// and from the writer thread's write of a prepared value once it has ended.
TEST_F(DefaultsStoreTests, FailuresAreValuesAndAPreparedWriteSaysHowItEnded) {
    std::atomic<bool> full = false;
    DefaultsStore store(path_, clock_, writerFillingTheDiskWhen(full));
    ASSERT_EQ(store.put("settings", "kept"), std::nullopt);
    full = true;
    const auto failed = store.put("settings", "in memory only");
    ASSERT_TRUE(failed);
    const auto* write = std::get_if<DefaultsStore::WriteFailed>(&*failed);
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(write->reason.ends_with(": No space left on device")) << write->reason;
    EXPECT_EQ(DefaultsStore::message(*failed), write->reason);
    EXPECT_EQ(store.put("settings", std::string(DefaultsStore::maxFileBytes, 'x')),
              std::optional<DefaultsStore::Failure>(DefaultsStore::TooLarge{}));
    EXPECT_EQ(DefaultsStore::message(DefaultsStore::TooLarge{}), DefaultsStore::tooLargeMessage());

    // A prepared value: told by the write that holds it, before flush() returns.
    std::mutex mutex;
    std::vector<std::optional<DefaultsStore::WriteFailed>> told;
    auto tell = [&](const std::optional<DefaultsStore::WriteFailed>& failure) {
        std::lock_guard lock(mutex);
        told.push_back(failure);
    };
    EXPECT_EQ(store.put(DefaultsStore::prepare("settings", "prepared"), tell), std::nullopt);
    store.flush();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 1u);
        ASSERT_TRUE(told[0]);
        EXPECT_TRUE(told[0]->reason.ends_with(": No space left on device"));
    }
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "kept") << "the file stays whole";
    EXPECT_EQ(
        store.put(DefaultsStore::prepare("settings", std::string(DefaultsStore::maxFileBytes, 'x')), tell),
        DefaultsStore::TooLarge{});

    full = false;
    EXPECT_EQ(store.put(DefaultsStore::prepare("settings", "written"), tell), std::nullopt);
    store.flush();
    std::lock_guard lock(mutex);
    ASSERT_EQ(told.size(), 2u) << "a refused value is never told";
    EXPECT_FALSE(told[1]);
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "written");
}

// Two threads write to one store (the settings and the catch-up ledger): a change that waits
// while a newer one fails to be written is written itself, and is said to be on disk only
// when it is. The order in which the waiting change and the newer one get to the disk is the
// threads'; each round checks what it was told against the file, and rounds go on until the
// newer write came first a few times.
TEST_F(DefaultsStoreTests, AChangeIsSaidToBeOnDiskOnlyWhenAWriteHoldingItSucceeded) {
    int newerFirst = 0;
    for (int round = 0; round < 200 && newerFirst < 5; ++round) {
        const std::string path = folder_ + "/round-" + std::to_string(round) + "/defaults.json";
        std::promise<void> entered, letGo;
        std::shared_future<void> released = letGo.get_future().share();
        std::mutex mutex;
        std::vector<std::string> texts; // every text handed to the writer, in order
        DefaultsStore store(path, clock_, [&](const std::string& file, const std::string& text) {
            {
                std::lock_guard lock(mutex);
                texts.push_back(text);
                if (texts.size() == 1) entered.set_value();
            }
            released.wait();
            if (text.find("\"no room\"") != std::string::npos)
                return std::optional<std::string>("cannot write " + file + ": No space left on device");
            if (auto error = fileio::createPrivateFolder(std::filesystem::path(file).parent_path().string()))
                return error;
            return fileio::writeAtomically(file, text, 0600);
        });
        ASSERT_EQ(store.set(DefaultsStore::prepare("settings", "first")), std::nullopt);
        entered.get_future().wait(); // the store's writer holds the first file

        // The older change is kept in memory, then waits for the writer.
        std::optional<std::string> older;
        std::thread ledger([&] { older = store.setString("ledger", "older"); });
        while (store.getString("ledger") != "older")
            std::this_thread::yield();
        // The newer one cannot be written.
        ASSERT_EQ(store.set(DefaultsStore::prepare("settings", "no room")), std::nullopt);
        letGo.set_value();
        ledger.join();
        store.flush();

        bool failedFirst = false;
        {
            std::lock_guard lock(mutex);
            failedFirst = texts.size() > 1 && texts[1].find("\"no room\"") != std::string::npos;
        }
        if (failedFirst) ++newerFirst;
        if (!older) {
            EXPECT_EQ(DefaultsStore(path).getString("ledger"), "older")
                << "said to be on disk in round " << round
                << (failedFirst ? ", after the newer write failed" : "");
        }
    }
}

// A value kept only if written goes back, when the write that holds it fails, to what the file
// holds, before any other write is made: another writer whose change was taken while it was
// still kept (here one waiting for that very write) writes its own change without it. It is
// said to have failed only once it is back; a newer change of the key made meanwhile stays,
// and one whose write succeeds is kept.
TEST_F(DefaultsStoreTests, AValueKeptOnlyIfWrittenIsTakenBackBeforeAnyOtherWrite) {
    std::atomic<bool> full = false, hold = false, holding = false;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    const DefaultsStore::FileWriter fill = writerFillingTheDiskWhen(full);
    DefaultsStore store(path_, clock_, [&](const std::string& file, const std::string& text) {
        if (hold.exchange(false)) { // a write that waits, then finds the disk full
            holding = true;
            released.wait();
            return std::optional<std::string>("cannot write " + file + ": No space left on device");
        }
        return fill(file, text);
    });
    ASSERT_EQ(store.setString("settings", "mine"), std::nullopt);

    hold = true;
    std::optional<std::optional<std::string>> heldWhenTold;
    std::optional<DefaultsStore::WriteFailed> told;
    ASSERT_EQ(store.putIfWritten(DefaultsStore::prepare("settings", "imported"),
                                 [&](const std::optional<DefaultsStore::WriteFailed>& failure) {
                                     told = failure;
                                     heldWhenTold = store.getString("settings");
                                 }),
              std::nullopt);
    EXPECT_EQ(store.getString("settings"), "imported") << "kept meanwhile";
    while (!holding)
        std::this_thread::yield(); // the writer in the write that fails
    std::optional<std::string> indexWrite;
    std::thread index([&] { indexWrite = store.setInt("index", 3); });
    while (!store.has("index"))
        std::this_thread::yield(); // its change taken, with the value still kept
    letGo.set_value();
    index.join();
    store.flush();
    ASSERT_TRUE(told);
    EXPECT_NE(told->reason.find("No space left on device"), std::string::npos);
    EXPECT_EQ(heldWhenTold, std::optional<std::string>("mine")) << "back before it was said";
    EXPECT_EQ(indexWrite, std::nullopt);
    EXPECT_EQ(store.getString("settings"), "mine");
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "mine");
    EXPECT_EQ(DefaultsStore(path_).getInt("index"), 3);

    // A newer change of the key made before the write stays when the write fails.
    full = true;
    ASSERT_EQ(store.putIfWritten(DefaultsStore::prepare("settings", "imported"), nullptr), std::nullopt);
    ASSERT_EQ(store.set(DefaultsStore::prepare("settings", "newer")), std::nullopt);
    store.flush();
    EXPECT_EQ(store.getString("settings"), "newer");
    full = false;
    store.flush();
    ASSERT_EQ(store.setInt("index", 4), std::nullopt);
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "newer");

    // One whose write succeeds is kept.
    ASSERT_EQ(store.putIfWritten(DefaultsStore::prepare("settings", "imported"), nullptr), std::nullopt);
    store.flush();
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "imported");
    EXPECT_EQ(store.getString("settings"), "imported");
}

TEST_F(DefaultsStoreTests, APreparedValueStillToBeWrittenIsWrittenWhenTheStoreCloses) {
    for (int i = 0; i < 20; ++i) {
        {
            DefaultsStore store = open();
            ASSERT_EQ(store.setInt("other", 7), std::nullopt);
            ASSERT_EQ(store.set(DefaultsStore::prepare("settings", i)), std::nullopt);
        }
        const DefaultsStore reopened = open();
        EXPECT_EQ(reopened.getInt("settings"), i);
        EXPECT_EQ(reopened.getInt("other"), 7);
    }
}

TEST_F(DefaultsStoreTests, APreparedValueCountsTheWholeFileAsAPlainOneDoes) {
    DefaultsStore store = open();
    ASSERT_EQ(store.setString("settings", "small"), std::nullopt);
    ASSERT_EQ(store.setInt("other", 7), std::nullopt);
    const std::size_t room =
        DefaultsStore::maxFileBytes - fileio::readFile(path_)->size() + std::string("small").size();
    nlohmann::json deep = 1;
    for (std::size_t i = 0; i < DefaultsStore::maxNesting; ++i)
        deep = nlohmann::json::array({deep});
    EXPECT_EQ(store.set(DefaultsStore::prepare("settings", std::string(room + 1, 'x'))),
              DefaultsStore::tooLargeMessage());
    EXPECT_EQ(store.set(DefaultsStore::prepare("added", deep)), DefaultsStore::tooLargeMessage());
    EXPECT_FALSE(store.has("added"));
    ASSERT_EQ(store.set(DefaultsStore::prepare("settings", std::string(room, 'x'))), std::nullopt);
    store.flush();
    EXPECT_EQ(std::filesystem::file_size(path_), DefaultsStore::maxFileBytes);
    EXPECT_EQ(open().getString("settings")->size(), room);
}

// A change handed over still to be encoded is encoded on the store's writer thread, kept or
// refused there by the same rules as a plain change, and says how it ended.
TEST_F(DefaultsStoreTests, AChangeHandedOverIsEncodedByTheWriterAndSaysHowItEnded) {
    std::atomic<bool> full = false;
    DefaultsStore store(path_, clock_, writerFillingTheDiskWhen(full));
    ASSERT_EQ(store.setString("settings", "kept"), std::nullopt);
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::optional<DefaultsStore::Failure>> told;
    std::thread::id encodedOn;
    auto handOver = [&](std::string value) {
        store.putLater(
            "settings",
            [&encodedOn, value] {
                encodedOn = std::this_thread::get_id();
                return DefaultsStore::prepare("settings", value);
            },
            [&](const std::optional<DefaultsStore::Failure>& failure) {
                std::lock_guard lock(mutex);
                told.push_back(failure);
                ended.notify_all();
            });
        std::unique_lock lock(mutex);
        // A bound that only catches a hang: the store's writer runs the change by itself.
        EXPECT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] { return !told.empty(); }));
    };

    handOver("later");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::nullopt);
    EXPECT_NE(encodedOn, std::this_thread::get_id()) << "encoded by the store's writer";
    EXPECT_EQ(store.getString("settings"), "later");
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "later");
    EXPECT_EQ(modeOf(path_), 0600u);

    told.clear();
    handOver(std::string(DefaultsStore::maxFileBytes, 'x'));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::optional<DefaultsStore::Failure>(DefaultsStore::TooLarge{}));
    EXPECT_EQ(store.getString("settings"), "later") << "the old value stays";
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "later");

    told.clear();
    full = true;
    handOver("in memory only");
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(told[0]);
    const auto* write = std::get_if<DefaultsStore::WriteFailed>(&*told[0]);
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(write->reason.ends_with(": No space left on device")) << write->reason;
    EXPECT_EQ(store.getString("settings"), "in memory only");
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "later") << "the file stays whole";
}

// A newer change of the key replaces one still to be encoded, which is never encoded and ends
// as the newer one does; the file holds the newer value.
TEST_F(DefaultsStoreTests, ANewerChangeReplacesOneStillToBeEncoded) {
    HeldWriter held;
    DefaultsStore store(path_, clock_, held.writer());
    ASSERT_EQ(store.set(DefaultsStore::prepare("other", 1)), std::nullopt);
    held.busy.wait(); // the store's writer is busy: what is handed over now waits
    std::atomic<bool> encoded = false;
    std::vector<std::optional<DefaultsStore::Failure>> told;
    store.putLater(
        "settings",
        [&] {
            encoded = true;
            return DefaultsStore::prepare("settings", "stale");
        },
        [&](const auto& failure) { told.push_back(failure); });
    ASSERT_EQ(store.set(DefaultsStore::prepare("settings", "newer")), std::nullopt);
    held.letGo.set_value();
    store.flush();
    EXPECT_FALSE(encoded);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::nullopt);
    EXPECT_EQ(DefaultsStore(path_).getString("settings"), "newer");
    EXPECT_EQ(DefaultsStore(path_).getInt("other"), 1);
}

// A change handed over whose encoding holds the store's writer until it is let go. The bound
// of the wait only catches a hang.
struct HeldEncoding {
    std::promise<void> entered;
    std::shared_future<void> busy = entered.get_future().share();
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::atomic<int> encoded = 0;

    std::function<DefaultsStore::Prepared()> encode(std::string key, std::string value) {
        return [this, key, value] {
            ++encoded;
            entered.set_value();
            released.wait_for(std::chrono::seconds(60));
            return DefaultsStore::prepare(key, value);
        };
    }
};

// What a newer change of a key does, in the cases below: kept through set or put, prepared, or
// the key removed. For a change that waits, a value not held yet; for one that is being encoded,
// the value the file holds (or its absence), which a shortcut could take for "nothing to write".
enum class Newer { set, put, setPrepared, removed, removedLater };

std::optional<std::string> make(DefaultsStore& store, Newer newer, const std::string& key,
                                const std::string& value) {
    switch (newer) {
    case Newer::set:
        return store.set(key, value);
    case Newer::put:
        if (const auto failure = store.put(key, value)) return DefaultsStore::message(*failure);
        return std::nullopt;
    case Newer::setPrepared:
        return store.set(DefaultsStore::prepare(key, value));
    case Newer::removed:
        return store.remove(key);
    case Newer::removedLater:
        store.removeAndWriteLater(key);
        return std::nullopt;
    }
    return std::nullopt;
}

// An older change handed over is being encoded when a newer change of the key comes: the newer
// one stays, in memory and in the file read at the next start, even when it gives the file what
// it holds already; the older one ends as the newer one does.
TEST_F(DefaultsStoreTests, ANewerChangeWinsOverAnOlderOneBeingEncoded) {
    const struct {
        const char* name;
        Newer newer;
        const char* key;
    } cases[] = {
        {"set to the value on disk", Newer::set, "settings"},
        {"put as the value on disk", Newer::put, "settings"},
        {"prepared as the value on disk", Newer::setPrepared, "settings"},
        {"removed before it was ever on disk", Newer::removedLater, "added"},
        {"removed from the disk", Newer::removed, "settings"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder_ + "/config");
        std::optional<std::string> onDisk;
        {
            DefaultsStore store = open();
            ASSERT_EQ(store.setString("settings", "on disk"), std::nullopt);
            HeldEncoding held;
            std::vector<std::optional<DefaultsStore::Failure>> told;
            store.putLater(c.key, held.encode(c.key, "older"),
                           [&](const auto& failure) { told.push_back(failure); });
            ASSERT_EQ(held.busy.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.name;

            // A change written at once is kept in memory, then waits for the writer, which the
            // older change holds: it is let go once the newer change has returned or is kept.
            const std::optional<DefaultsStore::Text> before = store.getText(c.key);
            std::atomic<bool> made = false;
            std::optional<std::string> failure = "not made";
            std::thread newer([&] {
                failure = make(store, c.newer, c.key, "on disk");
                made = true;
            });
            auto kept = [&] {
                const std::optional<DefaultsStore::Text> now = store.getText(c.key);
                return before && (!now || now->lines != before->lines);
            };
            while (!made && !kept())
                std::this_thread::yield();
            held.letGo.set_value();
            newer.join();
            store.flush();
            EXPECT_EQ(failure, std::nullopt) << c.name;
            EXPECT_EQ(held.encoded, 1) << c.name;
            ASSERT_EQ(told.size(), 1u) << c.name;
            EXPECT_EQ(told[0], std::nullopt) << c.name;
            const bool removal = c.newer == Newer::removed || c.newer == Newer::removedLater;
            const std::optional<std::string> expected =
                removal ? std::nullopt : std::optional<std::string>("on disk");
            EXPECT_EQ(store.getString(c.key), expected) << c.name << ": in memory";
            onDisk = open().getString(c.key);
            EXPECT_EQ(onDisk, expected) << c.name << ": at the next start";
        }
        EXPECT_EQ(open().getString(c.key), onDisk) << c.name << ": once the store is closed";
    }
}

// An older change handed over waits to be encoded (the writer encodes another key meanwhile)
// when a newer change of the key is written at once: the older one is never encoded, ends as
// the newer one does, and the file holds the newer value.
TEST_F(DefaultsStoreTests, ANewerPlainChangeReplacesOneWaitingToBeEncoded) {
    const struct {
        const char* name;
        Newer newer;
    } cases[] = {
        {"put", Newer::put},
        {"set", Newer::set},
        {"removed", Newer::removed},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder_ + "/config");
        DefaultsStore store = open();
        ASSERT_EQ(store.setString("settings", "on disk"), std::nullopt);
        HeldEncoding other;
        store.putLater("other", other.encode("other", "1"), nullptr);
        ASSERT_EQ(other.busy.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.name;
        std::atomic<bool> encoded = false;
        std::vector<std::optional<DefaultsStore::Failure>> told;
        store.putLater(
            "settings",
            [&] {
                encoded = true;
                return DefaultsStore::prepare("settings", "stale");
            },
            [&](const auto& failure) { told.push_back(failure); });

        // Written at once: it waits for the writer's turn, after the change is kept in memory.
        std::optional<std::string> failure = "not made";
        std::thread newer([&] { failure = make(store, c.newer, "settings", "newer"); });
        const std::optional<std::string> expected =
            c.newer == Newer::removed ? std::nullopt : std::optional<std::string>("newer");
        while (store.getString("settings") != expected)
            std::this_thread::yield();
        other.letGo.set_value();
        newer.join();
        store.flush();
        EXPECT_EQ(failure, std::nullopt) << c.name;
        EXPECT_FALSE(encoded) << c.name;
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_EQ(told[0], std::nullopt) << c.name;
        EXPECT_EQ(open().getString("settings"), expected) << c.name;
        EXPECT_EQ(open().getString("other"), "1") << c.name;
    }
}

// The store keeps each key as its lines of the file: a value reads back as the file holds it,
// the file is written from those lines, and a value's text is there for a reader of its own.
TEST_F(DefaultsStoreTests, ValuesReadBackAsTheFileHoldsThem) {
    DefaultsStore store = open();
    const nlohmann::json record = {{"list", {1, 2.5, "three", nullptr, true}}, {"text", "broken \xff UTF-8"}};
    ASSERT_EQ(store.set("record", record), std::nullopt);
    ASSERT_EQ(store.setInt("number", -4), std::nullopt);
    nlohmann::json value;
    ASSERT_TRUE(store.get("record", value));
    EXPECT_EQ(value["list"], record["list"]);
    EXPECT_EQ(value["text"], "broken \xEF\xBF\xBD UTF-8") << "as written: U+FFFD for the broken byte";
    const std::optional<DefaultsStore::Text> text = store.getText("record");
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(text->value()), value);
    EXPECT_FALSE(store.getText("missing"));
    EXPECT_EQ(store.storedBytes("number"), std::string(R"(  "number": -4)").size());
    EXPECT_EQ(store.storedBytes("missing"), 0u);
    nlohmann::json whole = nlohmann::json::object();
    whole["record"] = value;
    whole["number"] = -4;
    EXPECT_EQ(*fileio::readFile(path_), whole.dump(2) + "\n") << "the file as one document writes it";
}

// The file is read in pieces as the parser takes them, never whole: what it holds is kept and
// written back as before wherever a piece ends (inside a text, an escape or a character of
// several bytes), and a file past a bound, cut short or with more after its object is set
// aside however far into the file that shows.
TEST_F(DefaultsStoreTests, AFileReadInPiecesIsTakenOrSetAsideWhereverItsPiecesEnd) {
    const auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes)
            out += piece;
        return out;
    };
    // A long text of escapes and characters of several bytes, odd in length so that they
    // straddle the ends of the pieces.
    const std::string longText = "\"" + repeated(R"(a\n\u00e9\ud83d\ude00é😀\"\\\/\u2028\t)", 300'000) + "\"";
    const auto zeros = [](std::size_t count) {
        std::string out = "0";
        for (std::size_t i = 1; i < count; ++i)
            out += ",0";
        return out;
    };
    // Each value counts: the file's object, "z", the list and its zeros.
    const std::size_t mostZeros = jsonbounds::maxElements - 3;
    // Each value's indentation counts: "z" 2, the 60 lists 2 to 120, each zero inside them 122.
    const std::size_t zerosAtIndentationCap = (DefaultsStore::maxFileBytes - 2 - 3660) / 122;
    const auto nestedZeros = [&](std::size_t count) {
        return R"({"z": 0, "a": )" + std::string(60, '[') + zeros(count) + std::string(60, ']') + "}";
    };
    const auto deepAfter = [](const std::string& before, std::size_t depth) {
        return R"({"z": 0, "a": )" + before + R"(, "b": )" + std::string(depth, '[') + R"("[{\"")" +
               std::string(depth, ']') + "}";
    };
    const std::string padded = R"({"z": 0, "a": 1})";

    const struct {
        const char* name;
        std::string contents;
        std::string written; // after "z" is removed; empty: as the file's document writes it
    } taken[] = {
        {"a long text of escapes and characters of several bytes", R"({"z": 0, "a": )" + longText + "}", {}},
        {"nested as deep as the store reads, after the first pieces",
         deepAfter(longText, DefaultsStore::maxNesting - 1),
         {}},
        {"escapes, control characters, unicode and numbers as written back",
         R"({"z":0,"e":"\u0000\b\f\n\r\t\/\u00e9\ud83d\ude00\u2028\u001f\u007f é😀","n":[1E5,-0,-0.0,)"
         R"(1.5e300,18446744073709551615,-9223372036854775808,0.1,1e-7,true,false,null],"o":{},"l":[]})",
         {}},
        {"duplicate keys: the last of the file's, every one inside a value",
         R"({"z": 0, "k": {"a": 1, "a": [2, {}], "b": []}, "k2": 1, "k2": 2})",
         "{\n  \"k\": {\n    \"a\": 1,\n    \"a\": [\n      2,\n      {}\n    ],\n    \"b\": []\n  },\n"
         "  \"k2\": 2\n}\n"},
        {"the most values the reader takes", R"({"z": 0, "a": [)" + zeros(mostZeros) + "]}", {}},
        {"the most indentation the store writes back", nestedZeros(zerosAtIndentationCap), {}},
        {"exactly as large as the store reads",
         padded + std::string(DefaultsStore::maxFileBytes - padded.size(), ' '),
         {}},
    };
    const auto reset = [&](const std::string& contents) {
        std::filesystem::remove_all(folder_ + "/config");
        ASSERT_EQ(fileio::createFolders(folder_ + "/config/Tarvello"), std::nullopt);
        ASSERT_EQ(fileio::writeAtomically(path_, contents), std::nullopt);
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.name);
        reset(c.contents);
        {
            DefaultsStore store = open();
            EXPECT_EQ(store.setAsideAtStart(), std::nullopt);
            EXPECT_EQ(store.getInt("z"), 0);
            ASSERT_EQ(store.remove("z"), std::nullopt);
        }
        EXPECT_FALSE(std::filesystem::exists(aside()));
        std::string written = c.written;
        if (written.empty()) {
            nlohmann::json whole = nlohmann::json::parse(c.contents);
            whole.erase("z");
            written = whole.dump(2) + "\n";
        }
        EXPECT_TRUE(fileio::readFile(path_) == written) << "written back as before";
    }

    std::string cutShort = taken[0].contents;
    cutShort.resize(200'000);
    const std::pair<const char*, std::string> refused[] = {
        {"cut short inside a long text", cutShort},
        {"cut short after its last value", R"({"z": 0, "a": )" + longText},
        {"more after the object", R"({"z": 0} x)"},
        {"a second object after the first", R"({"z": 0}{})"},
        {"a text not closed at the end", R"({"z": 0, "a": "abc)"},
        {"broken UTF-8 after the first pieces", R"({"z": 0, "a": )" + longText + ", \"b\": \"\xC3\"}"},
        {"nested one level deeper than the store reads, after the first pieces",
         deepAfter(longText, DefaultsStore::maxNesting)},
        {"one value more than the reader takes", R"({"z": 0, "a": [)" + zeros(mostZeros + 1) + "]}"},
        {"indentation one value past the cap", nestedZeros(zerosAtIndentationCap + 1)},
        {"one byte larger than the store reads",
         padded + std::string(DefaultsStore::maxFileBytes + 1 - padded.size(), ' ')},
    };
    for (const auto& [name, contents] : refused) {
        SCOPED_TRACE(name);
        reset(contents);
        const DefaultsStore store = open();
        EXPECT_FALSE(store.has("z"));
        EXPECT_EQ(store.setAsideAtStart(), aside());
        EXPECT_FALSE(fileio::exists(path_));
        EXPECT_TRUE(fileio::readFile(aside()) == contents) << "set aside as it was";
    }
}

} // namespace
} // namespace tarvello
