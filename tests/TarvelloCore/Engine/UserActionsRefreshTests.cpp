/*
 * Tests when the user's scripts and Shortcuts are looked for again, first as a pure decision over
 * a table, then through a SearchEngine whose services are replaced by lambdas. The engine does
 * this work on its actions queue, so the tests drain that queue before they read counts or
 * results, and a change notice needs the main queue run after it. A refresh request passing true
 * is forced, while preparing a search leaves the choice to changed locations and elapsed time.
 */
#include "Engine/UserActionsRefresh.h"

#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::EngineTest;
using testing::Gate;
using Decision = UserActionsRefresh::Decision;

TEST(UserActionsRefresh, DecidesWhatToRefresh) {
    const Date t0(1000);
    const std::vector<std::string> paths{"~/bin"};
    const std::optional<std::vector<std::string>> same = paths;
    const std::optional<std::vector<std::string>> other = std::vector<std::string>{"~/scripts"};
    // Expected values give scripts first, then Shortcuts. Scripts are refreshed when forced or
    // when the seen locations differ from the current ones, and no seen locations count as
    // different. Shortcuts must be switched on, and then need force, no earlier check, or more
    // than 300 s since it: checked at 1000, a search at 1300 lists nothing and one at 1301 lists
    // again.
    const struct {
        const char* name;
        bool force, shortcuts;
        std::optional<std::vector<std::string>> seen;
        std::optional<Date> checked;
        double elapsed;
        Decision expected;
    } cases[] = {
        {"forced with Shortcuts", true, true, same, t0, 1, {true, true}},
        {"forced without Shortcuts", true, false, same, t0, 1, {true, false}},
        {"first search, Shortcuts off", false, false, std::nullopt, std::nullopt, 0, {true, false}},
        {"unchanged, Shortcuts off", false, false, same, std::nullopt, 0, {false, false}},
        {"changed, Shortcuts off", false, false, other, std::nullopt, 0, {true, false}},
        {"never listed, unchanged", false, true, same, std::nullopt, 0, {false, true}},
        {"never listed, changed", false, true, other, std::nullopt, 0, {true, true}},
        {"200 s, unchanged", false, true, same, t0, 200, {false, false}},
        {"301 s, unchanged", false, true, same, t0, 301, {false, true}},
        {"300 s exactly, unchanged", false, true, same, t0, 300, {false, false}},
        {"100 s, changed", false, true, other, t0, 100, {true, false}},
        {"301 s, changed", false, true, other, t0, 301, {true, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            UserActionsRefresh::decide(c.force, c.shortcuts, c.seen, paths, c.checked, t0.adding(c.elapsed)),
            c.expected)
            << c.name;
    }
}

TEST_F(EngineTest, ARefreshRequestedWhileOneRunsIsDropped) {
    Gate discovering;
    std::atomic<int> discovered{0}, listed{0};
    // A plain bool is enough because it changes only after a drain, when no refresh is left
    // running to read it.
    bool failListing = false;
    EngineServices s = services();
    s.discoverScripts = [&](const std::vector<std::string>& paths) {
        // The old value is 0 once, so only the first discovery stops at the gate and later ones
        // run through.
        if (discovered++ == 0) discovering.pass();
        return std::vector<UserScript>{UserScript{paths.front() + "/run.sh", UserScript::Kind::shell}};
    };
    s.listShortcuts = [&]() -> std::optional<std::vector<ShortcutItem>> {
        ++listed;
        if (failListing) return std::nullopt;
        return std::vector<ShortcutItem>{{"Resize Images", "0A1B2C3D-1111"}};
    };
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    TarvelloSettings settings;
    settings.scriptPaths = {"/home/ann/bin"};

    engine->refreshUserActions(settings, true);
    // Without this wait the second request could come before the first refresh has reached
    // discovery, and the test would not surely cover an overlap.
    discovering.waitUntilEntered();
    settings.scriptPaths = {"/home/ann/scripts"};
    engine->refreshUserActions(settings, true); // dropped: a refresh is running
    discovering.open();
    engine->actionsQueue().drain();
    EXPECT_EQ(discovered.load(), 1);
    EXPECT_EQ(listed.load(), 1);
    ASSERT_EQ(engine->userScripts().size(), 1u);
    EXPECT_EQ(engine->userScripts()[0].path, "/home/ann/bin/run.sh");

    // The dropped request left the seen locations alone, so the next search notices them.
    engine->prepareSearch("x", settings, std::nullopt);
    engine->actionsQueue().drain();
    EXPECT_EQ(discovered.load(), 2);
    EXPECT_EQ(listed.load(), 1) << "changed locations within 300 s rediscover only";
    EXPECT_EQ(engine->userScripts()[0].path, "/home/ann/scripts/run.sh");

    // A failed listing keeps the Shortcuts listed before.
    failListing = true;
    // The last listing is now 301 s old, past the limit, so unchanged locations still lead to a
    // second listing, the one that fails.
    clock->advance(301);
    engine->prepareSearch("x", settings, std::nullopt);
    engine->actionsQueue().drain();
    EXPECT_EQ(listed.load(), 2);
    EXPECT_EQ(engine->userShortcuts().size(), 1u);

    // The setting outranks force: the request is forced, yet the count of listings stays at 2.
    settings.shortcutsInSearch = false;
    engine->refreshUserActions(settings, true);
    engine->actionsQueue().drain();
    EXPECT_EQ(listed.load(), 2) << "Shortcuts off: never listed";
}

// A query typed before the scripts were looked for again is searched again only when the
// refresh found something new: the scripts or the Shortcuts differ from those known.
TEST_F(EngineTest, ARefreshThatChangedTheUserActionsSaysSoOnTheMainThread) {
    std::vector<UserScript> onDisk;
    EngineServices s = services();
    s.discoverScripts = [&](const std::vector<std::string>&) { return onDisk; };
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    int told = 0;
    engine->onUserActionsChange = [&] { ++told; };
    TarvelloSettings settings;
    settings.scriptPaths = {"/home/ann/Scripts"};
    // The order matters: the drain lets the refresh finish and post its notice, and only then can
    // the main queue deliver it.
    auto refresh = [&] {
        engine->refreshUserActions(settings, true);
        engine->actionsQueue().drain();
        main->runAll();
    };

    refresh();
    EXPECT_EQ(told, 0) << "nothing found, as before";
    onDisk.push_back(UserScript{"/home/ann/Scripts/backup-photos.sh", UserScript::Kind::shell});
    // The steps of the helper are spelled out here to look at the count between the drain and the
    // main queue's run.
    engine->refreshUserActions(settings, true);
    engine->actionsQueue().drain();
    EXPECT_EQ(told, 0) << "said on the main thread only";
    main->runAll();
    EXPECT_EQ(told, 1) << "a new script";
    refresh();
    EXPECT_EQ(told, 1) << "the same scripts again";
    onDisk.clear();
    refresh();
    EXPECT_EQ(told, 2) << "a script gone";
}

} // namespace
} // namespace tarvello
