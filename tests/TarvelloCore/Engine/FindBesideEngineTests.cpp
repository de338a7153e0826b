// The program's "--find" run as a real process beside an engine that indexes in this process,
// reading the index and the names file the engine saves while the engine goes on changing
// them.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

#ifdef TARVELLO_FRONT_BINARY

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string output;
};

class FindBesideEngineTest : public EngineTest {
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
        std::vector<std::string> words{TARVELLO_FRONT_BINARY};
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

    TempFolder home;
};

// A folder taken out while the program runs, and new files made after it: the names file the
// command reads is written again only once many changes have gathered, and the new rows take
// the numbers the removed ones had. "--find" prints only files whose names match, none of the
// folder taken out, and still finds the match that is left.
TEST_F(FindBesideEngineTest, FindPrintsOnlyMatchingFilesAfterAFolderIsTakenOutAndNewFilesAreMade) {
    const std::string docs = files.file("docs");
    const std::string zebras = files.file("zebras");
    fs::create_directories(docs);
    fs::create_directories(zebras);
    std::ofstream(docs + "/zebrafile keeper.txt") << "words";
    for (int file = 0; file < 20; ++file)
        std::ofstream(docs + "/plain " + std::to_string(file) + ".txt") << "words";
    for (int file = 0; file < 60; ++file)
        std::ofstream(zebras + "/zebrafile " + std::to_string(file) + ".txt") << "words";
    fs::create_directories(dataFolder());
    TarvelloSettings settings;
    settings.roots = {docs, zebras};
    settings.indexExternalDrives = false;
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
    {
        // A first run indexes both folders and leaves the names file behind as it goes.
        auto engine = engineHere();
        engine->start(settings);
        settleAll(*engine);
        ASSERT_EQ(countOf(*engine), 81);
    }
    auto engine = engineHere();
    engine->start(settings);
    settleAll(*engine);
    ASSERT_NE(runProgram({"--find", "zebrafile"}).output.find(zebras + "/zebrafile "), std::string::npos)
        << "the folder's files are found before it is taken out";

    TarvelloSettings without = settings;
    without.roots = {docs};
    engine->settingsChanged(settings, without);
    settleAll(*engine);
    ASSERT_EQ(countOf(*engine), 21);
    for (int file = 0; file < 80; ++file)
        std::ofstream(docs + "/newkiwi " + std::to_string(file) + ".txt") << "words";
    engine->scan(without);
    settleAll(*engine);
    ASSERT_EQ(countOf(*engine), 101);

    const ProgramRun find = runProgram({"--find", "zebrafile"});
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

} // namespace
} // namespace tarvello::testing

#endif
