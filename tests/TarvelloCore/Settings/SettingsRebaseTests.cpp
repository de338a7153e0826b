#include "Settings/SettingsRebase.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

Uuid id(int n) {
    return *Uuid::parse("00000000-0000-0000-0000-00000000000" + std::to_string(n));
}

// A change undone (an import whose save failed) leaves the record before it, with what the
// edits made after it changed: nothing of the undone change comes along.
TEST(SettingsRebase, TheEditsAfterAChangeAreMadeAgainOnTheRecordBeforeIt) {
    TarvelloSettings before;
    before.snippets = {{id(1), "a", "A", "one"}, {id(2), "b", "B", "two"}, {id(3), "c", "C", "three"}};
    before.roots = {"~/Documents", "~/Notes"};
    before.resultLimit = 10;
    before.showMenuBarIcon = true;

    // The change: one snippet of its own instead of the three, another folder, other preferences.
    TarvelloSettings changed = before;
    changed.snippets = {{id(2), "b", "B", "two"}, {id(4), "d", "D", "four"}};
    changed.roots = {"~/Imported"};
    changed.resultLimit = 5;
    changed.indexContents = false;

    // The edits after it: a snippet added, one changed, one removed; a folder added; a switch.
    TarvelloSettings edited = changed;
    edited.snippets = {{id(2), "b", "B", "two, mended"}, {id(5), "e", "E", "five"}};
    edited.roots = {"~/Imported", "~/Projects"};
    edited.showMenuBarIcon = false;

    const TarvelloSettings rebased = rebaseSettings(before, changed, edited);
    EXPECT_EQ(rebased.snippets, (std::vector<Snippet>{{id(1), "a", "A", "one"},
                                                      {id(2), "b", "B", "two, mended"},
                                                      {id(3), "c", "C", "three"},
                                                      {id(5), "e", "E", "five"}}))
        << "the snippet the change brought and the edit removed stays out";
    EXPECT_EQ(rebased.roots, (std::vector<std::string>{"~/Documents", "~/Notes", "~/Projects"}));
    EXPECT_EQ(rebased.resultLimit, 10) << "the change's own values are undone";
    EXPECT_TRUE(rebased.indexContents);
    EXPECT_FALSE(rebased.showMenuBarIcon) << "the edit's are kept";

    // Without edits, the record before comes back whole.
    EXPECT_EQ(rebaseSettings(before, changed, changed), before);
}

} // namespace
} // namespace tarvello
