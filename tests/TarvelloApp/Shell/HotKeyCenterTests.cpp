/*
 * Checks how HotKeyCenter turns a list of registrations into grabbed keys, and a reported press
 * into a run of the matching action. The fixture hands the center a FakeGrabber and keeps two ways
 * in: a raw pointer for sending presses, and the grabber's shared state for marking keys as taken
 * and reading what is held. A press only queues its action, so the tests call processEvents()
 * before they read the run counters. The last test works without the fake, in a session that has
 * no X11 connection.
 */
#include "Shell/HotKeyCenter.h"

#include "Platform/GlobalKeyGrabber.h"
#include "Platform/X11KeyGrabber.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace tarvello {
namespace {

using HotKey = TarvelloSettings::HotKey;

// Holds keys like a display would: a key in `takenElsewhere` belongs to another program.
struct FakeGrabber final : GlobalKeyGrabber {
    // Kept apart from the grabber, which the center owns, so that the fixture has its own hold on
    // this state.
    struct Shared {
        // Key code first, modifiers second, the order in which grab() builds the pair it looks up.
        std::set<std::pair<std::uint32_t, std::uint32_t>> takenElsewhere;
        std::map<std::uint32_t, HotKey> held; // id → key
        int grabCalls = 0;
        int releaseCalls = 0;
    };
    explicit FakeGrabber(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
    bool grab(std::uint32_t id, const HotKey& key) override {
        ++shared->grabCalls;
        // A refused key leaves `held` as it was, but the attempt has already been counted.
        if (shared->takenElsewhere.count({key.keyCode, key.modifiers})) return false;
        // Grabbing an id again without a releaseAll() in between fails the test here, so
        // registering anew has to release the old keys first.
        EXPECT_FALSE(shared->held.count(id)) << "id " << id << " grabbed twice";
        shared->held[id] = key;
        return true;
    }
    void releaseAll() override {
        ++shared->releaseCalls;
        shared->held.clear();
    }
    // Does not look at `held`: a press of an id that was never grabbed is still reported, which
    // lets tests check that the center itself ignores it.
    void press(std::uint32_t id) {
        if (onPressed) onPressed(id);
    }
    std::shared_ptr<Shared> shared;
};

const HotKey panelKey{49, 2048};    // Option-Space
const HotKey clipboardKey{9, 2560}; // Option-Shift-V

class HotKeyCenterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::qtTestApp();
        shared = std::make_shared<FakeGrabber::Shared>();
        auto grabber = std::make_unique<FakeGrabber>(shared);
        // Taken before the move, which empties `grabber`. The pointer is good only while the
        // center keeps the grabber, so it must not be used after center.reset().
        fake = grabber.get();
        center = std::make_unique<HotKeyCenter>(std::move(grabber));
    }

    // The position in this list is the slot that registerKeys() reports on failure; the id is the
    // slot plus one. The panel key is slot 0 with id 1, the clipboard key slot 1 with id 2.
    std::vector<HotKeyCenter::Registration> bothKeys() {
        return {{panelKey, [this] { ++panelRuns; }}, {clipboardKey, [this] { ++clipboardRuns; }}};
    }

    std::shared_ptr<FakeGrabber::Shared> shared;
    FakeGrabber* fake = nullptr;
    std::unique_ptr<HotKeyCenter> center;
    int panelRuns = 0;
    int clipboardRuns = 0;
};

TEST_F(HotKeyCenterTest, RegistersBothKeysUnderIdsOneAndTwo) {
    EXPECT_TRUE(center->registerKeys(bothKeys()).empty());
    EXPECT_EQ(center->activeIds(), (std::set<std::uint32_t>{1, 2}));
    EXPECT_EQ(shared->held.at(1), panelKey);
    EXPECT_EQ(shared->held.at(2), clipboardKey);
}

TEST_F(HotKeyCenterTest, KeyHeldElsewhereReportsItsSlotAndTheOtherStillWorks) {
    shared->takenElsewhere.insert({clipboardKey.keyCode, clipboardKey.modifiers});
    // The two sets count differently: the failed {1} is the clipboard key's slot, while the active
    // {1} below is the panel key's id.
    EXPECT_EQ(center->registerKeys(bothKeys()), (std::set<std::size_t>{1}));
    EXPECT_EQ(center->activeIds(), (std::set<std::uint32_t>{1}));

    fake->press(1);
    fake->press(2); // not held: nothing runs
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 1);
    EXPECT_EQ(clipboardRuns, 0);
}

TEST_F(HotKeyCenterTest, PressRunsItsActionLaterOnTheEventLoop) {
    center->registerKeys(bothKeys());
    fake->press(2);
    EXPECT_EQ(clipboardRuns, 0) << "the action must not run inside the event that reported the press";
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboardRuns, 1);
    EXPECT_EQ(panelRuns, 0);
}

TEST_F(HotKeyCenterTest, EmptyListUnregistersAndRegisteringAgainRestores) {
    center->registerKeys(bothKeys());
    EXPECT_TRUE(center->registerKeys({}).empty());
    EXPECT_TRUE(shared->held.empty());
    fake->press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 0);

    EXPECT_TRUE(center->registerKeys(bothKeys()).empty());
    fake->press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 1);
}

TEST_F(HotKeyCenterTest, RegisteringTwiceLeavesNoDuplicates) {
    center->registerKeys(bothKeys());
    center->registerKeys(bothKeys()); // the fake fails the test on a second grab of an id
    EXPECT_EQ(shared->held.size(), 2u);
    fake->press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 1);
}

TEST_F(HotKeyCenterTest, RecordingAShortcutGivesEveryKeyBackUntilItEnds) {
    center->registerKeys(bothKeys());
    EXPECT_TRUE(center->setRecordingShortcut(true).empty());
    EXPECT_TRUE(shared->held.empty());
    EXPECT_TRUE(center->activeIds().empty());

    // Settings applied meanwhile are remembered, not grabbed.
    const HotKey otherPanelKey{49, 4096};
    // Empty because no grab is tried while recording, so no slot can fail yet.
    EXPECT_TRUE(center->registerKeys({{otherPanelKey, [this] { ++panelRuns; }}}).empty());
    EXPECT_TRUE(shared->held.empty());
    fake->press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 0);

    // Marked as taken before recording ends, so the postponed grab is refused and
    // setRecordingShortcut(false) has to report slot 0, just as registerKeys() would.
    shared->takenElsewhere.insert({otherPanelKey.keyCode, otherPanelKey.modifiers});
    EXPECT_EQ(center->setRecordingShortcut(false), (std::set<std::size_t>{0}));
    shared->takenElsewhere.clear();
    EXPECT_TRUE(center->registerKeys({{otherPanelKey, [this] { ++panelRuns; }}}).empty());
    fake->press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 1);
}

TEST_F(HotKeyCenterTest, PressQueuedBeforeTheCenterWentAwayDoesNothing) {
    center->registerKeys(bothKeys());
    fake->press(1);
    // The center goes after the press is queued but before the event loop runs. The counter
    // belongs to the fixture and outlives it, so an action that still ran would show as 1.
    center.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRuns, 0);
}

TEST(HotKeyCenterWithoutX11, EverySlotIsUnavailable) {
    // The lookup given to create() does return a chord, so the nullptr comes from the absent
    // connection and not from an unknown key.
    testing::qtTestApp();
    // Offscreen: Qt's X11 interface may exist but has no connection; nothing may crash.
    EXPECT_EQ(X11KeyGrabber::create([](const HotKey&) {
                  return std::optional<X11KeyChord>(X11KeyChord{65, 8});
              }),
              nullptr);
    auto center = HotKeyCenter::forThisSession([](const HotKey&) { return std::optional<X11KeyChord>(); });
    EXPECT_FALSE(center->isAvailable());
    EXPECT_EQ(center->registerKeys({{panelKey, [] {}}, {clipboardKey, [] {}}}),
              (std::set<std::size_t>{0, 1}));
    // With no slots there is nothing to report, even where no key can be grabbed.
    EXPECT_TRUE(center->registerKeys({}).empty());
}

} // namespace
} // namespace tarvello
