// The index shared between processes: an engine indexes in this process while the program's
// "--status" and "--find" modes run beside it as real processes, again and again.

#include "Engine/SearchEngine.h"
#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ProgramRun {
    int status = -1;
    std::string output;
};

class SharedIndexTest : public EngineTest {
  protected:
    // The data folder the program finds under the XDG home given to it.
    std::string dataFolder() const { return home.path() + "/data/Tarvello"; }

    // The program with `arguments`, in this test's XDG home; its standard output.
    ProgramRun runProgram(const std::vector<std::string>& arguments) const {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0 &&
                std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0)
                environment.emplace_back(*entry);
        }
        environment.push_back("XDG_DATA_HOME=" + home.path() + "/data");
        environment.push_back("XDG_CONFIG_HOME=" + home.path() + "/config");
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{TARVELLO_APP_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        ProgramRun run;
        if (spawned == 0) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
                run.output.append(buffer, static_cast<std::size_t>(got));
            int status = 0;
            ::waitpid(child, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::close(pipe[0]);
        return run;
    }

    std::vector<std::string> setAside() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dataFolder())) {
            if (entry.path().string().find(".damaged") != std::string::npos) found.push_back(entry.path());
        }
        return found;
    }

    TempFolder home;
};

TEST_F(SharedIndexTest, CommandLineModesBesideAnIndexingEngineSeeItsWorkAndHarmNothing) {
    const std::string docs = files.file("docs");
    for (int folder = 0; folder < 30; ++folder) {
        const std::string path = docs + "/folder-" + std::to_string(folder);
        fs::create_directories(path);
        for (int file = 0; file < 100; ++file)
            std::ofstream(path + "/note " + std::to_string(folder * 100 + file) + ".txt") << "words";
    }
    fs::create_directories(dataFolder());
    realWatcher = true;
    EngineServices engineServices = services();
    engineServices.dataFolder = dataFolder();
    auto engine = SearchEngine::create(ClipPolicy(), std::move(engineServices));
    TarvelloSettings settings;
    settings.roots = {docs};
    settings.indexExternalDrives = false;
    engine->start(settings);

    const std::string fresh = docs + "/folder-7/zebracorn fresh.txt";
    bool created = false;
    bool found = false;
    int runs = 0;
    // The file made meanwhile must be found; how soon is a matter of the machine's load
    // (the sanitizer build on a busy machine takes half a minute), so the bound only
    // catches a watcher or an index that never gets there.
    const auto hang = Clock::now() + std::chrono::minutes(5);
    while (Clock::now() < hang && !(found && runs >= 10)) {
        main->runAll();
        const ProgramRun status = runProgram({"--status"});
        EXPECT_EQ(status.status, 0);
        EXPECT_EQ(status.output.rfind("indexed=", 0), 0u) << status.output;
        const ProgramRun find = runProgram({"--find", "note 1234"});
        EXPECT_EQ(find.status, 0);
        EXPECT_NE(find.output, "index unavailable\n");
        ++runs;
        if (!created && runs == 3) {
            fileio::writeAtomically(fresh, "a file made while the index is being written");
            created = true;
        }
        if (created && !found)
            found = runProgram({"--find", "zebracorn"}).output.find(fresh) != std::string::npos;
    }
    ASSERT_TRUE(found) << "the file made meanwhile was never found by --find";

    settle(*engine);
    std::int64_t count = 0;
    engine->indexQueue().sync([&] { count = engine->writer().count(); });
    EXPECT_GE(count, 3001);
    EXPECT_EQ(runProgram({"--status"}).output,
              "indexed=" + std::to_string(count) + " supportDir=" + dataFolder() + "\n")
        << "another process sees the engine's last write";
    const std::string index = dataFolder() + "/" + SearchEngine::indexFileName;
    EXPECT_TRUE(fs::exists(index + "-wal")) << "the log of the live index is still there";
    EXPECT_EQ(setAside(), std::vector<std::string>{});
    engine.reset();
    EXPECT_EQ(databasefile::check(index), databasefile::Health::ok);
}

TEST_F(SharedIndexTest, ACommandLineModeLeavesADamagedIndexInPlace) {
    fs::create_directories(dataFolder());
    const std::string index = dataFolder() + "/" + SearchEngine::indexFileName;
    const std::string garbage(8192, 'g');
    ASSERT_FALSE(fileio::writeAtomically(index, garbage));
    ASSERT_FALSE(fileio::writeAtomically(index + "-wal", "a log"));

    const ProgramRun status = runProgram({"--status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.output, "index unavailable\n");
    const ProgramRun find = runProgram({"--find", "report"});
    EXPECT_EQ(find.status, 0);
    EXPECT_EQ(find.output, "index unavailable\n");

    EXPECT_EQ(fileio::readFile(index), garbage);
    EXPECT_EQ(fileio::readFile(index + "-wal"), "a log");
    EXPECT_EQ(setAside(), std::vector<std::string>{});
}

// A folder taken out, and new files made after it, while the names file the command reads still
// holds the folder's names (a run killed before it wrote the file again; the running program
// writes it again only a few seconds after a removal). "--find" prints only files whose names
// match, none of the folder taken out, and still finds the match that is left:
// - reused: the new rows took the numbers the removed ones had, up to past the highest the
//   file holds, so that the file is used and names other files by those numbers;
// - gone: a row kept has a higher number than the folder's, so that the file is used and
//   names rows that are gone; its names of the folder crowd the match left out of a search.
TEST_F(SharedIndexTest, FindPrintsOnlyMatchingFilesAfterAFolderIsTakenOutAndNewFilesAreMade) {
    struct Case {
        const char* name;
        int keptAfterTheFolder; // files made in the folder kept once the folder was indexed
        int madeAfterTheRemoval;
    };
    for (const Case& c : {Case{"reused", 0, 80}, Case{"gone", 4, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string docs = files.file(std::string(c.name) + "/docs");
        const std::string zebras = files.file(std::string(c.name) + "/zebras");
        fs::remove_all(dataFolder());
        fs::create_directories(docs);
        fs::create_directories(zebras);
        fs::create_directories(dataFolder());
        std::ofstream(docs + "/zebrafile keeper.txt") << "words";
        for (int file = 0; file < 20; ++file)
            std::ofstream(docs + "/plain " + std::to_string(file) + ".txt") << "words";
        for (int file = 0; file < 60; ++file)
            std::ofstream(zebras + "/zebrafile " + std::to_string(file) + ".txt") << "words";
        TarvelloSettings docsOnly;
        docsOnly.roots = {docs};
        docsOnly.indexExternalDrives = false;
        TarvelloSettings both = docsOnly;
        both.roots = {docs, zebras};
        auto engineHere = [&] {
            EngineServices engineServices = services();
            engineServices.dataFolder = dataFolder();
            return SearchEngine::create(ClipPolicy(), std::move(engineServices));
        };
        auto settleAll = [&](SearchEngine& engine) {
            for (int round = 0; round < 4; ++round)
                settle(engine);
        };
        auto countOf = [](SearchEngine& engine) {
            std::int64_t count = 0;
            engine.indexQueue().sync([&] { count = engine.writer().count(); });
            return count;
        };
        auto highestOf = [](SearchEngine& engine) {
            std::int64_t highest = 0;
            engine.indexQueue().sync([&] { highest = engine.writer().highestFileID(); });
            return highest;
        };
        const std::string namesFile = dataFolder() + "/index-names.bin";
        std::int64_t savedHighest = 0;
        {
            // A first run indexes the folder kept, then the folder, with higher numbers, then
            // files made in the folder kept; it leaves the names file behind as it goes.
            auto engine = engineHere();
            engine->start(docsOnly);
            settleAll(*engine);
            engine->settingsChanged(docsOnly, both);
            settleAll(*engine);
            for (int file = 0; file < c.keptAfterTheFolder; ++file)
                std::ofstream(docs + "/late " + std::to_string(file) + ".txt") << "words";
            engine->scan(both);
            settleAll(*engine);
            ASSERT_EQ(countOf(*engine), 81 + c.keptAfterTheFolder);
            savedHighest = highestOf(*engine);
        }
        ASSERT_NE(runProgram({"--find", "zebrafile"}).output.find(zebras + "/zebrafile "), std::string::npos)
            << "the folder's files are found before it is taken out";
        const std::optional<std::string> stale = fileio::readFile(namesFile);
        ASSERT_TRUE(stale.has_value());

        {
            auto engine = engineHere();
            engine->start(both);
            settleAll(*engine);
            engine->settingsChanged(both, docsOnly);
            settleAll(*engine);
            ASSERT_EQ(countOf(*engine), 21 + c.keptAfterTheFolder);
            for (int file = 0; file < c.madeAfterTheRemoval; ++file)
                std::ofstream(docs + "/newkiwi " + std::to_string(file) + ".txt") << "words";
            engine->scan(docsOnly);
            settleAll(*engine);
            ASSERT_EQ(countOf(*engine), 21 + c.keptAfterTheFolder + c.madeAfterTheRemoval);
            ASSERT_GE(highestOf(*engine), savedHighest) << "the names file is used";
        }
        ASSERT_FALSE(fileio::writeAtomically(namesFile, *stale, 0600));

        // Typed from inside the word, the match is found through the names alone.
        const ProgramRun find = runProgram({"--find", "ebrafile"});
        EXPECT_EQ(find.status, 0);
        std::istringstream lines(find.output);
        std::string line;
        bool keeper = false;
        while (std::getline(lines, line)) {
            const std::string name = line.substr(0, line.find("    "));
            EXPECT_NE(name.find("zebrafile"), std::string::npos) << "a file whose name does not match: " << line;
            EXPECT_EQ(line.find(zebras + "/"), std::string::npos) << "a file of the folder taken out: " << line;
            keeper = keeper || line == "zebrafile keeper.txt    " + docs + "/zebrafile keeper.txt";
        }
        EXPECT_TRUE(keeper) << "the match left is found:\n" << find.output;
    }
}

} // namespace
} // namespace tarvello::testing
