// External drives on real mounts: each test runs in a child process with a mount namespace of
// its own (as root), where "/mnt" is an empty folder in memory and a drive is a file system in
// memory mounted below it. The engine reads the mount table through the test's fake table,
// which names the same mounts.

#include "Engine/ScanExtractors.h"
#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Indexing/Scanner.h"
#include "Passages/PassageStore.h"
#include "Passages/PassageText.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStick = "/mnt/stick";
constexpr double kWritten = 1'700'000'000;
constexpr const char* kNoNamespace = "no mount namespace here";

// Runs `body` in a child process whose mounts are its own, "/mnt" an empty file system in
// memory; what the body reports (its failures, one a line) comes back. kNoNamespace when the
// system gives the child no namespace of its own.
std::string inOwnMounts(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tarvello-test", "/mnt", "tmpfs", 0, "size=16m") != 0)
            report = kNoNamespace;
        else
            try {
                report = body();
            } catch (const std::exception& error) {
                report = std::string("the test threw: ") + error.what();
            } catch (...) {
                report = "the test threw";
            }
        const char* at = report.data();
        std::size_t left = report.size();
        while (left > 0) {
            const ssize_t written = ::write(channel[1], at, left);
            if (written <= 0) break;
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return "no child";
    }
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child ended abnormally\n";
    return report;
}

// Failures gathered in the child, one a line.
class Checks {
  public:
    void expect(bool holds, const std::string& what) {
        if (!holds) out_ << what << "\n";
    }
    std::string report() const { return out_.str(); }

  private:
    std::ostringstream out_;
};

void writeFile(const std::string& path, const std::string& text) {
    fileio::writeAtomically(path, text);
    const timespec times[2] = {{static_cast<time_t>(kWritten), 0}, {static_cast<time_t>(kWritten), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Plugs the drive in: a file system mounted on its folder, holding the same two documents
// each time (and whatever `extra` names).
bool plugIn(const std::vector<std::string>& extra = {}, const std::string& point = kStick) {
    fs::create_directories(point);
    if (::mount("tarvello-stick", point.c_str(), "tmpfs", 0, "size=8m") != 0) return false;
    writeFile(point + "/holiday notes.txt", "kiwi on the beach");
    writeFile(point + "/trip.md", "mango at the market");
    for (const std::string& name : extra)
        writeFile(point + "/" + name, "papaya");
    return true;
}

// Pulls it out: nothing is mounted on the folder any more, and the folder itself stays or goes
// (a desktop removes the folders it made).
bool pullOut(bool folderStays, const std::string& point = kStick) {
    if (::umount2(point.c_str(), MNT_DETACH) != 0) return false;
    return folderStays || ::rmdir(point.c_str()) == 0;
}

MountEntry mountOf(int id, std::uint32_t minor, const std::string& point) {
    MountEntry entry;
    entry.mountID = id;
    entry.parentID = 1;
    entry.major = 8;
    entry.minor = minor;
    entry.root = "/";
    entry.mountPoint = point;
    entry.options = "rw,relatime";
    entry.fileSystem = "ext4";
    entry.source = "/dev/sdb" + std::to_string(minor);
    entry.superOptions = "rw";
    return entry;
}

// The table as the system lists it, with the drive or without.
std::vector<MountEntry> table(bool withStick, const std::string& point = kStick) {
    std::vector<MountEntry> mounts = {mountOf(1, 1, "/")};
    if (withStick) mounts.push_back(mountOf(2, 17, point));
    return mounts;
}

// Where the drive of the running test is mounted.
std::string& drivePoint() {
    static std::string point = kStick;
    return point;
}

bool underStick(const std::string& path) {
    return path.rfind(drivePoint() + "/", 0) == 0;
}

// Counts the files of the drive the walk's meaning step was given.
class CountingMeaning final : public NoMeaning {
  public:
    void store(const FileRecord& record, const std::optional<std::string>&) override {
        if (underStick(record.path)) ++stored;
    }
    std::atomic<int> stored{0};
};

class DriveTest : public EngineTest {
  protected:
    std::shared_ptr<SearchEngine> engineReading(const std::shared_ptr<CountingMeaning>& meaning,
                                                const std::shared_ptr<std::atomic<int>>& passageReads) {
        EngineServices s = services();
        s.openMeaningSearch = [meaning](const std::string&) -> std::shared_ptr<MeaningSearch> {
            return meaning;
        };
        s.readPassages = [passageReads](const std::string& path, const std::string& ext, std::int64_t size) {
            if (underStick(path)) ++*passageReads;
            return PassageText::chunks(path, ext, size);
        };
        s.passagePause = std::chrono::milliseconds(0);
        return SearchEngine::create(ClipPolicy(), std::move(s));
    }

    void settleAll(SearchEngine& engine) {
        for (int i = 0; i < 6; ++i) {
            engine.indexQueue().drain();
            engine.passagesQueue().drain();
            main->runAll();
        }
    }

    // Runs the restart a change of the mount table asked for, as its quiet period ends.
    void restartAfterMountChange(SearchEngine& engine) {
        settleAll(engine);
        if (std::function<void()> restart = takeWork(volumeRestart())) restart();
        settleAll(engine);
    }

    static bool indexed(SearchEngine& engine, const std::string& path) {
        std::lock_guard lock(engine.readerLock());
        return engine.reader().contains(path);
    }

    bool passagesHold(const std::string& path) const {
        const std::string file = data.file(PassageStore::fileName);
        if (!fileio::exists(file)) return false;
        PassageStore store(file);
        return store.fileInfo(path).has_value();
    }

    TarvelloSettings settings() const {
        TarvelloSettings s;
        s.roots = {files.path() + "/docs"};
        s.indexExternalDrives = true;
        s.questionSearch = true;
        s.semanticSearch = true;
        return s;
    }
};

// A drive pulled out while the program runs, or missing at a start, keeps its rows and
// passages; plugged in again, only what changed on it is read.
TEST_F(DriveTest, ADriveNotConnectedKeepsItsRowsAndIsBroughtUpToDateWhenItComesBack) {
    fs::create_directories(files.path() + "/docs");
    writeFile(files.path() + "/docs/letter.txt", "dear ann");
    const std::string notes = std::string(kStick) + "/holiday notes.txt";
    const std::string trip = std::string(kStick) + "/trip.md";
    const std::string added = std::string(kStick) + "/added later.txt";

    for (const bool folderStays : {true, false}) {
        SCOPED_TRACE(folderStays ? "the drive's folder stays" : "the drive's folder goes");
        const std::string report = inOwnMounts([&] {
            Checks checks;
            for (const fs::directory_entry& entry : fs::directory_iterator(data.path()))
                fs::remove_all(entry.path()); // each case starts without an index
            const TarvelloSettings current = settings();
            auto meaning = std::make_shared<CountingMeaning>();
            auto passageReads = std::make_shared<std::atomic<int>>(0);
            if (!plugIn()) return std::string("the drive could not be mounted");
            mounts->change(table(true));
            {
                auto engine = engineReading(meaning, passageReads);
                engine->watchDrives([current] { return std::optional<TarvelloSettings>(current); });
                engine->start(current);
                settleAll(*engine);
                checks.expect(indexed(*engine, notes) && indexed(*engine, trip), "the drive was walked");
                checks.expect(passagesHold(notes) && passagesHold(trip), "the drive's documents were read");

                // Pulled out while the program runs.
                if (!pullOut(folderStays)) return std::string("the drive could not be unmounted");
                mounts->change(table(false));
                restartAfterMountChange(*engine);
                checks.expect(indexed(*engine, notes) && indexed(*engine, trip),
                              "pulled out: the drive's rows stay");
                checks.expect(passagesHold(notes) && passagesHold(trip), "pulled out: its passages stay");
                engine->stopIndexing();
            }
            {
                // Missing at a start.
                auto engine = engineReading(meaning, passageReads);
                engine->start(current);
                settleAll(*engine);
                checks.expect(indexed(*engine, notes) && indexed(*engine, trip),
                              "missing at a start: rows stay");
                checks.expect(passagesHold(notes) && passagesHold(trip), "missing at a start: passages stay");

                // Plugged in again, with one file more.
                meaning->stored = 0;
                *passageReads = 0;
                if (!plugIn({"added later.txt"})) return std::string("the drive could not be mounted again");
                engine->watchDrives([current] { return std::optional<TarvelloSettings>(current); });
                mounts->change(table(true));
                restartAfterMountChange(*engine);
                checks.expect(indexed(*engine, notes) && indexed(*engine, added), "plugged in: up to date");
                checks.expect(passagesHold(added), "plugged in: the new document is read");
                checks.expect(meaning->stored == 1, "plugged in: only the new file is written, not " +
                                                        std::to_string(meaning->stored.load()) + " files");
                checks.expect(*passageReads == 1, "plugged in: only the new document is read, not " +
                                                      std::to_string(passageReads->load()));
                engine->stopIndexing();
            }
            return checks.report();
        });
        if (report == kNoNamespace) GTEST_SKIP() << "needs a mount namespace of its own (root)";
        EXPECT_EQ(report, "");
    }
}

// A folder to search that is itself where a drive is mounted (a line of the file system table,
// a network share, a backup disk): while the drive is away it is an empty folder on the file
// system holding it. Pulled out while the program runs (walked again, searched, its folder
// removed and made again) and missing at a start, its rows and passages stay; plugged in
// again, only what changed on it is read. Where drives are mounted and in the home folder,
// with drives indexed or not.
TEST_F(DriveTest, AFolderToSearchThatIsAMountPointKeepsItsRowsWhileItsDriveIsAway) {
    struct Case {
        std::string point;
        bool drives;
        bool folderGoes;
    };
    const std::string nas = files.path() + "/nas";
    const std::vector<Case> cases = {
        {kStick, true, false}, {kStick, false, false}, {kStick, true, true}, {kStick, false, true},
        {nas, true, false},    {nas, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point + (c.drives ? ", drives indexed" : ", drives not indexed") +
                     (c.folderGoes ? ", the folder goes and is made again" : ""));
        drivePoint() = c.point;
        const std::string notes = c.point + "/holiday notes.txt";
        const std::string trip = c.point + "/trip.md";
        const std::string added = c.point + "/added later.txt";
        const std::string report = inOwnMounts([&] {
            Checks checks;
            for (const fs::directory_entry& entry : fs::directory_iterator(data.path()))
                fs::remove_all(entry.path()); // each case starts without an index
            TarvelloSettings current = settings();
            current.roots = {c.point};
            current.indexExternalDrives = c.drives;
            const auto stays = [&](SearchEngine& engine, const std::string& when) {
                checks.expect(indexed(engine, notes) && indexed(engine, trip), when + ": rows stay");
                checks.expect(passagesHold(notes) && passagesHold(trip), when + ": passages stay");
            };
            auto meaning = std::make_shared<CountingMeaning>();
            auto passageReads = std::make_shared<std::atomic<int>>(0);
            if (!plugIn({}, c.point)) return std::string("the drive could not be mounted");
            mounts->change(table(true, c.point));
            {
                auto engine = engineReading(meaning, passageReads);
                engine->watchDrives([current] { return std::optional<TarvelloSettings>(current); });
                engine->start(current);
                settleAll(*engine);
                checks.expect(indexed(*engine, notes) && indexed(*engine, trip), "the drive was walked");
                checks.expect(passagesHold(notes) && passagesHold(trip), "the drive's documents were read");

                // Pulled out while the program runs: the restart the mount table asks for, the
                // walk the watcher asks for, and a search that meets the missing files.
                if (!pullOut(!c.folderGoes, c.point)) return std::string("the drive could not be unmounted");
                mounts->change(table(false, c.point));
                restartAfterMountChange(*engine);
                engine->scan(current);
                settleAll(*engine);
                engine->prepareSearch("holiday notes", current, std::nullopt)();
                settleAll(*engine);
                stays(*engine, "pulled out");
                if (c.folderGoes) {
                    fs::create_directories(c.point);
                    engine->scan(current);
                    settleAll(*engine);
                    stays(*engine, "its folder made again");
                }
                engine->stopIndexing();
            }
            {
                // Missing at a start.
                auto engine = engineReading(meaning, passageReads);
                engine->start(current);
                settleAll(*engine);
                stays(*engine, "missing at a start");

                // Plugged in again, with one file more.
                meaning->stored = 0;
                *passageReads = 0;
                if (!plugIn({"added later.txt"}, c.point))
                    return std::string("the drive could not be mounted again");
                engine->watchDrives([current] { return std::optional<TarvelloSettings>(current); });
                mounts->change(table(true, c.point));
                restartAfterMountChange(*engine);
                engine->scan(current);
                settleAll(*engine);
                checks.expect(indexed(*engine, notes) && indexed(*engine, added), "plugged in: up to date");
                checks.expect(passagesHold(added), "plugged in: the new document is read");
                checks.expect(meaning->stored == 1, "plugged in: only the new file is written, not " +
                                                        std::to_string(meaning->stored.load()) + " files");
                checks.expect(*passageReads == 1, "plugged in: only the new document is read, not " +
                                                      std::to_string(passageReads->load()));
                engine->stopIndexing();
            }
            return checks.report();
        });
        drivePoint() = kStick;
        if (report == kNoNamespace) GTEST_SKIP() << "needs a mount namespace of its own (root)";
        EXPECT_EQ(report, "");
    }
}

// The walk of a drive and the update of one of its files take nothing out once the drive is
// gone, even where its empty folder stays: that folder is on the device of the folder holding
// it. A folder the user chose that is itself where the drive is mounted keeps its rows the
// same way: the walk that read them recorded their file system, and an empty folder on
// another one is a drive that is away. A chosen folder emptied on its own file system loses
// its rows.
TEST_F(DriveTest, AWalkOfADriveNoLongerMountedRemovesNothing) {
    const std::string report = inOwnMounts([] {
        Checks checks;
        const std::string notes = std::string(kStick) + "/holiday notes.txt";
        for (const bool chosen : {false, true}) {
            const std::string which = chosen ? "a chosen folder: " : "a drive: ";
            if (!plugIn()) return std::string("the drive could not be mounted");
            ScanConfig config({kStick});
            if (!chosen) config.namesOnlyRoots.insert(kStick);
            FileIndex index;
            const NoContent extractor;
            Scanner::scan(config, index, extractor);
            checks.expect(index.contains(notes), which + "walked while mounted");

            // Unmounted while the walk goes on: the root is another folder after it.
            FileIndex during;
            Scanner::scan(config, during, extractor);
            const std::int64_t before = during.count();
            fs::create_directories(std::string(kStick) + "/zz");
            writeFile(std::string(kStick) + "/zz/last.txt", "x");
            bool pulled = false;
            Scanner::scan(config, during, extractor, {}, [&] {
                if (!pulled) pulled = pullOut(true);
                return false;
            });
            checks.expect(pulled, which + "unmounted during the walk");
            checks.expect(during.count() >= before, which + "a walk cut off by an unmount removes nothing");

            // One file updated, then walked, after the drive went; a search that finds the
            // file missing takes it for out of reach.
            Scanner::update(std::vector<std::string>{notes}, config, index, extractor);
            checks.expect(index.contains(notes), which + "an update keeps the drive's rows");
            Scanner::scan(config, index, extractor);
            checks.expect(index.contains(notes), which + "a walk keeps the drive's rows");
            if (chosen) checks.expect(Scanner::outOfReach(notes, index), which + "its files are out of reach");
            ::rmdir(kStick);

            // Gone as a whole, then made again, empty, as a desktop leaves it.
            Scanner::scan(config, index, extractor);
            Scanner::update(std::vector<std::string>{notes}, config, index, extractor);
            checks.expect(index.contains(notes), which + "a folder gone keeps the drive's rows");
            if (chosen) checks.expect(Scanner::outOfReach(notes, index), which + "out of reach, folder gone");
            fs::create_directories(kStick);
            Scanner::update(std::vector<std::string>{notes}, config, index, extractor);
            Scanner::scan(config, index, extractor);
            checks.expect(index.contains(notes), which + "a folder made again keeps the drive's rows");
            ::rmdir(kStick);
        }

        // A chosen folder on the file system of the folder holding it, emptied: its files are gone.
        const std::string plain = "/mnt/plain";
        fs::create_directories(plain);
        writeFile(plain + "/first.txt", "x");
        writeFile(plain + "/second.txt", "x");
        FileIndex index;
        const NoContent extractor;
        const ScanConfig config({plain});
        Scanner::scan(config, index, extractor);
        checks.expect(index.contains(plain + "/first.txt") && index.contains(plain + "/second.txt"),
                      "a plain folder: walked");
        fs::remove(plain + "/first.txt");
        checks.expect(!Scanner::outOfReach(plain + "/first.txt", index), "a plain folder: a file deleted is gone");
        Scanner::update(std::vector<std::string>{plain + "/first.txt"}, config, index, extractor);
        checks.expect(!index.contains(plain + "/first.txt"), "a plain folder: an update removes a deleted file");
        fs::remove(plain + "/second.txt");
        checks.expect(!Scanner::outOfReach(plain + "/second.txt", index), "a plain folder emptied: gone");
        Scanner::update(std::vector<std::string>{plain + "/second.txt"}, config, index, extractor);
        checks.expect(!index.contains(plain + "/second.txt"), "a plain folder emptied: an update removes the last file");
        writeFile(plain + "/third.txt", "x");
        Scanner::scan(config, index, extractor);
        fs::remove(plain + "/third.txt");
        Scanner::scan(config, index, extractor);
        checks.expect(!index.contains(plain + "/third.txt"), "a plain folder emptied: a walk removes its rows");
        return checks.report();
    });
    if (report == kNoNamespace) GTEST_SKIP() << "needs a mount namespace of its own (root)";
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace tarvello::testing
