// The program killed right after an edit: the engine runs in a child process that kills itself
// with SIGKILL once the settings file holds the edit (before the quiet period would have handed
// it to the engine). The next start in this process finds what the edit asked for, whatever the
// catch-up marks say.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Engine/EditEndings.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace tarvello::testing {
namespace {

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

class KilledAfterEditTest : public EngineTest {
  protected:
    EngineServices servicesIn(const std::string& dataFolder, const std::string& home,
                              std::shared_ptr<DefaultsStore> store) {
        EngineServices s = services();
        s.dataFolder = dataFolder;
        s.home = home;
        s.defaults = std::move(store);
        return s;
    }

    // Lets every queue of the engine finish, and runs what they handed to the main thread.
    void finish(SearchEngine& engine) {
        for (int i = 0; i < 3; ++i) {
            engine.indexQueue().drain();
            engine.passagesQueue().drain();
            main->runAll();
        }
    }
};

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

} // namespace
} // namespace tarvello::testing
