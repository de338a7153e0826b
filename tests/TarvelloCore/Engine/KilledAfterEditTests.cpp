// The program killed right after an edit: the engine runs in a child process that kills itself
// with SIGKILL once the settings file holds the edit (before the quiet period would have handed
// it to the engine), or once Forget Learned Choices was written in the middle of a walk. The
// next start in this process finds what the edit asked for, whatever the catch-up marks say.

#include "Engine/MeaningSearch.h"
#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Engine/EditEndings.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Index/IndexQueries.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ends the process at once, as the system kills a program: nothing of it runs any more.
[[noreturn]] void killNow() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

// Runs `body` in a child process, which it ends with killNow() while its engine works; true
// when the child died so. A child that never does is killed after a bound that only catches a
// hang.
bool killedIn(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        body();
        ::_exit(1); // ended without the kill: not what was asked for
    }
    if (child < 0) return false;
    int status = 0;
    const auto hang = Clock::now() + std::chrono::minutes(5);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > hang) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

using KilledAfterEditTest = EditEndingTest;

TEST_F(KilledAfterEditTest, TheNextStartCarriesOutAnEditTheEngineNeverHeardOf) {
    for (const EditCase& c : editCases()) {
        if (c.historyInMemoryOnly) continue; // a kill takes a history kept in memory with it
        SCOPED_TRACE(c.name);
        const TempFolder home;
        const TempFolder dataFolder;
        const EditScene scene(home.path());
        TarvelloSettings before = scene.settings();
        c.before(scene, before);
        TarvelloSettings after = before;
        c.edit(scene, after);
        const std::string defaultsPath = dataFolder.file("defaults.json");
        {
            DefaultsStore stored(defaultsPath);
            stored.setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
            storeSettings(stored, before);
        }
        scene.plant(dataFolder.path());

        ASSERT_TRUE(killedIn([&] {
            auto store = std::make_shared<DefaultsStore>(defaultsPath);
            auto engine =
                SearchEngine::create(before.clipboard, servicesIn(dataFolder.path(), home.path(), store));
            engine->start(before);
            finish(*engine);
            SeededRandomSource random(7);
            for (std::size_t i = 0; i < editHistoryItems; ++i)
                engine->clips().record("copy " + std::to_string(i), std::nullopt, {}, Date(kNow),
                                       before.clipboard, random);
            engine->flushClips();
            // The settings window's edit: the file holds it, the quiet period has not passed.
            (void)store->put(settingsKey, nlohmann::json(after.clamped()));
            killNow();
        }));

        auto store = std::make_shared<DefaultsStore>(defaultsPath);
        const TarvelloSettings next = storedSettings(*store);
        ASSERT_EQ(next, after.clamped()) << "the file holds the edit";
        auto engine = SearchEngine::create(next.clipboard, servicesIn(dataFolder.path(), home.path(), store));
        engine->start(next);
        finish(*engine);
        std::lock_guard lock(engine->readerLock());
        EditOutcome found{engine->reader(), dataFolder.path(), Date(kNow)};
        c.expect(scene, found);
    }
}

// Forget Learned Choices pressed in the middle of a long walk is written between two of its
// files rather than after its end: the panel ranks without the old choices at once, and a kill
// before the walk ends does not bring them back.
TEST_F(KilledAfterEditTest, ForgettingDuringAWalkIsWrittenBetweenTwoFilesAndOutlastsAKill) {
    const TempFolder home;
    const TempFolder dataFolder;
    const std::string docs = home.file("docs");
    fs::create_directories(docs);
    for (int i = 0; i < 40; ++i)
        fileio::writeAtomically(docs + "/note " + std::to_string(i) + ".txt", "words");
    const std::string index = dataFolder.file(SearchEngine::indexFileName);
    {
        FileIndex learned(index);
        learned.recordUse(docs + "/note 1.txt", Date(kNow));
        learned.recordChoice("note", docs + "/note 1.txt", Date(kNow));
    }
    const std::string defaultsPath = dataFolder.file("defaults.json");
    {
        DefaultsStore stored(defaultsPath);
        stored.setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
    }
    TarvelloSettings settings;
    settings.roots = {docs};
    settings.indexExternalDrives = false;
    settings.semanticSearch = true;

    ASSERT_TRUE(killedIn([&] {
        auto walk = std::make_shared<HeldWalk>();
        EngineServices s =
            servicesIn(dataFolder.path(), home.path(), std::make_shared<DefaultsStore>(defaultsPath));
        s.openMeaningSearch = [walk](const std::string&) -> std::shared_ptr<MeaningSearch> { return walk; };
        auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
        engine->start(settings);
        walk->waitForRows(1); // the walk is writing its first row
        engine->forgetLearning();
        walk->letOneRowPass(); // the second row is held in its turn: the walk never ends
        FileIndex look(index, FileIndex::Access::readOnly);
        const auto hang = Clock::now() + std::chrono::minutes(1);
        while (integerOf(look, "SELECT COUNT(*) FROM choices") != 0 && Clock::now() < hang)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        killNow();
    }));

    FileIndex look(index, FileIndex::Access::readOnly);
    EXPECT_EQ(integerOf(look, "SELECT COUNT(*) FROM choices"), 0);
    EXPECT_EQ(integerOf(look, "SELECT COUNT(*) FROM usage"), 0);
    EXPECT_LT(look.count(), 40) << "the walk was cut short by the kill";
}

} // namespace
} // namespace tarvello::testing
