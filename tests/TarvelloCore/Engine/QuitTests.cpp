// The engine's quit while it works, as the program quits (indexing stopped, then the engine
// gone): while a folder changes under it, with the real file watcher, a batch of changes under
// way as the engine goes; and right after a switch of the contents queued behind a start's
// walk. Nothing the work under way reaches is gone before it ends, the work queued is left to
// the next start, and the next start puts the index right.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Indexing/CatchUpLedger.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Index/IndexQueries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// Files written at once by the program that keeps exchanging them, so that each batch of
// changes holds several.
constexpr int kBurst = 12;

// Once armed, holds the first caller that meets it until released; the test waits until it
// holds one.
class Hold {
  public:
    // Whether it held the caller (then only once released).
    bool holdIfArmed() {
        std::unique_lock hold(lock_);
        if (!armed_) return false;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(hold, [&] { return released_; });
        return true;
    }
    void arm() {
        std::lock_guard hold(lock_);
        armed_ = true;
    }
    void waitUntilHeld() {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return held_; });
    }
    void release() {
        std::lock_guard hold(lock_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
    bool released_ = false;
};

// Stores no vector; once armed, holds the first file of a burst that a batch of changes writes
// until released, so that the batch is under way for as long as the test needs.
class HeldBatch final : public NoMeaning {
  public:
    void store(const FileRecord& record, const std::optional<std::string>&) override {
        if (record.path.find("/burst 00.txt") != std::string::npos) hold.holdIfArmed();
    }
    Hold hold;
};

// A timer fired by hand that says when it is dropped.
class DroppedTimer final : public ManualTimer {
  public:
    DroppedTimer(std::shared_ptr<State> state, std::function<void(State*)> dropped)
        : ManualTimer(state), state_(std::move(state)), dropped_(std::move(dropped)) {}
    ~DroppedTimer() override { dropped_(state_.get()); }

  private:
    std::shared_ptr<State> state_;
    std::function<void(State*)> dropped_;
};

// Keeps exchanging documents in a folder, a burst at a time (each written beside and moved over
// the one before), until stopped.
class Exchanger {
  public:
    explicit Exchanger(std::string folder) : folder_(std::move(folder)) {
        thread_ = std::thread([this] {
            for (int round = 0; !stop_; ++round) {
                for (int i = 0; i < kBurst; ++i)
                    fileio::writeAtomically(path(i), "round " + std::to_string(round) + " of burst file " +
                                                         std::to_string(i));
                // A pause between bursts, so that a batch of changes starts with a burst's first
                // file (what the test holds); the test waits for conditions, not for this.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        });
    }
    ~Exchanger() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::string path(int i) const {
        return folder_ + "/burst " + (i < 10 ? "0" : "") + std::to_string(i) + ".txt";
    }

  private:
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An energy state that, once armed, holds the first look at it until released, and then says
// that power saver mode is on.
class HeldEnergy final : public EnergyMonitor {
  public:
    EnergyState current() const override {
        EnergyState state;
        if (hold.holdIfArmed()) state.lowPowerMode = true;
        return state;
    }
    mutable Hold hold;
};

// Stores no vector; counts the files that walks and batches write, and holds the first until
// released.
class WrittenFiles final : public NoMeaning {
  public:
    void store(const FileRecord&, const std::optional<std::string>&) override {
        std::unique_lock hold(lock_);
        ++written_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return released_; });
    }
    void waitUntilHeld() {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return written_ > 0; });
    }
    void release() {
        std::lock_guard hold(lock_);
        released_ = true;
        changed_.notify_all();
    }
    int written() {
        std::lock_guard hold(lock_);
        return written_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int written_ = 0;
    bool released_ = false;
};

class QuitTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        defaults->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
    }

    std::string folderOfNotes(const std::string& name, int count) {
        const std::string path = files.file(name);
        fs::create_directories(path);
        for (int i = 0; i < count; ++i)
            fileio::writeAtomically(path + "/note " + std::to_string(i) + ".txt",
                                    "kiwi " + std::to_string(i));
        return path;
    }

    TarvelloSettings settingsFor(std::vector<std::string> roots) {
        TarvelloSettings settings;
        settings.roots = std::move(roots);
        settings.indexExternalDrives = false;
        settings.indexContents = true;
        settings.semanticSearch = true;
        settings.questionSearch = false;
        return settings;
    }

    // Says when the engine's end drops one of its timers (the one watched).
    struct TimerDrop {
        std::mutex lock;
        ManualTimer::State* watched = nullptr;
        std::promise<void> reached;

        void watch(ManualTimer::State& timer) {
            std::lock_guard hold(lock);
            watched = &timer;
        }
    };

    // The engine's timers, fired by hand, each telling `drop` when it is dropped.
    std::function<std::unique_ptr<WorkTimer>()> timersSeenBy(TimerDrop& drop) {
        return [this, &drop]() -> std::unique_ptr<WorkTimer> {
            auto state = std::make_shared<ManualTimer::State>();
            engineTimers.push_back(state);
            return std::make_unique<DroppedTimer>(state, [&drop](ManualTimer::State* dropped) {
                std::lock_guard hold(drop.lock);
                if (dropped == drop.watched) drop.reached.set_value();
            });
        };
    }

    EngineServices servicesWith(std::shared_ptr<MeaningSearch> meaning) {
        EngineServices s = services();
        s.openMeaningSearch = [meaning](const std::string&) { return meaning; };
        return s;
    }

    static std::int64_t figure(SearchEngine& engine, const std::string& sql) {
        std::lock_guard lock(engine.readerLock());
        return integerOf(engine.reader(), sql);
    }

    static bool indexed(SearchEngine& engine, const std::string& path) {
        std::lock_guard lock(engine.readerLock());
        return engine.reader().contains(path);
    }

    // Lets the queues run until nothing more is queued.
    void settleAll(SearchEngine& engine) {
        for (int i = 0; i < 50; ++i) {
            engine.indexQueue().drain();
            engine.passagesQueue().drain();
            main->runAll();
        }
    }

    // Waits (for events that arrive on the watcher's thread) until `done` holds.
    template <class Test> bool eventually(SearchEngine& engine, Test done) {
        for (int i = 0; i < 800; ++i) {
            settle(engine);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
};

// A program keeps exchanging documents in a folder to search while the program quits: the batch
// of changes under way as the engine goes is cut short by the quit, which is no failure (no walk
// is owed or scheduled for it), and nothing it reaches on its way out is gone before it ended.
// The next start finds the folder as it is.
TEST_F(QuitTest, AQuitWhileAFolderChangesEndsTheBatchUnderWayAndTheNextStartFindsIt) {
    realWatcher = true;
    const std::string docs = folderOfNotes("docs", 3);
    const TarvelloSettings settings = settingsFor({docs});
    auto held = std::make_shared<HeldBatch>();
    EngineServices s = services();
    s.openMeaningSearch = [held](const std::string&) -> std::shared_ptr<MeaningSearch> { return held; };
    // The quit has reached the engine's timers once the walk after a failed batch's is dropped.
    TimerDrop drop;
    s.makeTimer = timersSeenBy(drop);
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    drop.watch(failedBatchWalk());
    engine->start(settings);
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/note 2.txt"); }));
    ASSERT_FALSE(defaults->has(CatchUpLedger::pendingKey));

    Exchanger exchanger(docs);
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, exchanger.path(kBurst - 1)); }))
        << "the changes reach the index";
    held->hold.arm();
    held->hold.waitUntilHeld(); // a batch is writing the first file of a burst

    // As the program quits: indexing stopped, the history written, then the engine gone, while
    // the batch goes on once the engine's end has reached its timers.
    engine->stopIndexing();
    engine->flushClips();
    std::thread quit([&] { engine.reset(); });
    drop.reached.get_future().wait();
    held->hold.release();
    quit.join();
    exchanger.stop();

    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey)) << "a batch cut short by the quit is no failure";
    EXPECT_EQ(failedBatchWalk().scheduled, 0) << "no walk is scheduled for it";

    // The next start finds the folder as it is now.
    auto next = makeEngine();
    next->start(settings);
    EXPECT_TRUE(eventually(*next, [&] {
        for (int i = 0; i < kBurst; ++i)
            if (!indexed(*next, exchanger.path(i))) return false;
        return figure(*next, "SELECT COUNT(*) FROM files WHERE path GLOB '*burst*'") == kBurst;
    }));
    next->stopIndexing();
}

// Contents switched off while the start's walk is under way, and the program quits right after:
// the walk stops, and the work queued behind it (the start the switch made, its walk, the pages
// of the emptying) does nothing until the engine is gone, whatever the program does meanwhile.
// The next start finishes what was owed.
TEST_F(QuitTest, AQuitRightAfterASwitchBehindAStartsWalkLeavesTheQueuedWorkToTheNextStart) {
    constexpr int notes = 200;
    const std::string docs = folderOfNotes("docs", notes);
    TarvelloSettings on = settingsFor({docs});
    TarvelloSettings off = on;
    off.indexContents = false;
    auto written = std::make_shared<WrittenFiles>();
    auto engine = SearchEngine::create(ClipPolicy(), servicesWith(written));
    engine->start(on);
    written->waitUntilHeld(); // the start's walk writes its first file
    engine->settingsChanged(on, off);

    // As the program quits; the walk's file under way is written, then whatever the program
    // does before the engine is gone leaves the queued work undone.
    engine->stopIndexing();
    engine->flushClips();
    written->release();
    settleAll(*engine);
    EXPECT_EQ(written->written(), 1) << "no file is written once the quit has begun";
    engine.reset();

    auto next = SearchEngine::create(ClipPolicy(), servicesWith(std::make_shared<NoMeaning>()));
    next->start(off);
    settleAll(*next);
    EXPECT_EQ(figure(*next, "SELECT COUNT(*) FROM files"), notes);
    EXPECT_EQ(figure(*next, "SELECT COUNT(*) FROM fts WHERE fts MATCH 'content:kiwi'"), 0);
    EXPECT_EQ(figure(*next, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB '*emptied*'"), 0);
    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey)) << "the walk owed ran to its end";
}

// A passage run that the energy state pauses just as the engine goes: the retry it would
// schedule is not, and the run ends before anything it reaches is gone.
TEST_F(QuitTest, APassageRunPausedAsTheEngineGoesSchedulesNoRetry) {
    const std::string docs = folderOfNotes("docs", 3);
    TarvelloSettings settings = settingsFor({docs});
    settings.semanticSearch = false;
    auto heldEnergy = std::make_shared<HeldEnergy>();
    EngineServices s = services();
    s.energy = heldEnergy;
    TimerDrop drop;
    s.makeTimer = timersSeenBy(drop);
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    drop.watch(passageRetry());
    engine->start(settings);
    settleAll(*engine);

    heldEnergy->hold.arm();
    settings.questionSearch = true;
    engine->updatePassages(settings);
    heldEnergy->hold.waitUntilHeld(); // the run looks at the energy before its first document
    engine->stopIndexing();
    std::thread quit([&] { engine.reset(); });
    drop.reached.get_future().wait();
    heldEnergy->hold.release();
    quit.join();
    EXPECT_EQ(passageRetry().scheduled, 0);
}

// The start's work not yet begun when the quit begins does nothing: the names are not loaded,
// no file is walked and the check asked for is not run; the walk stays owed to the next start.
TEST_F(QuitTest, AStartWhoseWorkHasNotBegunWhenTheQuitBeginsDoesNone) {
    const std::string docs = folderOfNotes("docs", 3);
    auto written = std::make_shared<WrittenFiles>();
    written->release();
    auto engine = SearchEngine::create(ClipPolicy(), servicesWith(written));
    std::promise<void> go;
    engine->indexQueue().async([waiting = go.get_future().share()] { waiting.wait(); });
    engine->start(settingsFor({docs}));
    bool checked = false;
    engine->checkIndex([&](const IndexHealth&) { checked = true; });
    engine->stopIndexing();
    go.set_value();
    settleAll(*engine);
    engine->indexQueue().sync([&] { EXPECT_FALSE(engine->writer().names()) << "no names were loaded"; });
    EXPECT_EQ(written->written(), 0);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(defaults->has(CatchUpLedger::pendingKey));
}

} // namespace
} // namespace tarvello::testing
