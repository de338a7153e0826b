/*
 * Checks the functions that turn ticks into edits of a TarvelloSettings record and read them back,
 * on records in memory with no window or store. The tests run the setters and compare the
 * resulting lists, order included. Where a setter's result is tested, it tells whether the record
 * changed.
 */
#include "Windows/SetupBindings.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using List = std::vector<std::string>;

TEST(SetupBindings, FolderTicksMatchTheExactTextAndEditInPlace) {
    TarvelloSettings s;
    s.roots = {"/home/ann/Desktop", "~/Documents", "~", "~"};
    EXPECT_FALSE(SetupBindings::folderTicked(s, "~/Desktop")) << "an absolute home path is another text";
    EXPECT_TRUE(SetupBindings::folderTicked(s, "~/Documents"));

    EXPECT_TRUE(SetupBindings::setFolder(s, "~/Desktop", true));
    EXPECT_EQ(s.roots, (List{"/home/ann/Desktop", "~/Documents", "~", "~", "~/Desktop"}));
    EXPECT_FALSE(SetupBindings::setFolder(s, "~/Documents", true)) << "already there: nothing to store";
    EXPECT_TRUE(SetupBindings::setFolder(s, "~", false));
    EXPECT_EQ(s.roots, (List{"/home/ann/Desktop", "~/Documents", "~/Desktop"})) << "both entries go";
}

TEST(SetupBindings, TheApplicationsTickNeedsAllThreeFolders) {
    TarvelloSettings s;
    EXPECT_TRUE(SetupBindings::applicationsTicked(s));
    // The default record holds all three application folders, so taking one out leaves a partial
    // set, which must read as off.
    SetupBindings::removeAll(s.roots, "/System/Applications");
    EXPECT_FALSE(SetupBindings::applicationsTicked(s)) << "one removed: off";

    EXPECT_TRUE(SetupBindings::setApplications(s, true));
    EXPECT_EQ(s.roots, (List{"~/Desktop", "~/Documents", "~/Downloads", "/Applications", "~/Applications",
                             "/System/Applications"}))
        << "the missing one at the end";
    EXPECT_FALSE(SetupBindings::setApplications(s, true));
    EXPECT_TRUE(SetupBindings::setApplications(s, false));
    EXPECT_EQ(s.roots, (List{"~/Desktop", "~/Documents", "~/Downloads"}));
}

TEST(SetupBindings, TheWebTickRestoresExactlyTheBuiltInRows) {
    TarvelloSettings s;
    // A keyword that is not built in is enough for the tick to be on. Off and on again turns
    // {"ddg"} into {} and then into the built-in three, so "ddg" is not kept.
    s.fallbackKeywords = {"ddg"};
    EXPECT_TRUE(SetupBindings::webTicked(s));
    SetupBindings::setWeb(s, false);
    EXPECT_TRUE(s.fallbackKeywords.empty());
    EXPECT_FALSE(SetupBindings::webTicked(s));
    SetupBindings::setWeb(s, true);
    EXPECT_EQ(s.fallbackKeywords, (List{"g", "claude", "gpt"}));
}

TEST(SetupBindings, EverythingOnLeavesFoldersShortcutAndMeaningAlone) {
    TarvelloSettings s;
    s.roots = {"~/Notes"};
    s.indexContents = false;
    s.fallbackKeywords.clear();
    s.hotKey = {3, TarvelloSettings::HotKey::control};
    TarvelloSettings expected = s;
    for (auto step : SetupBindings::everythingOnSteps())
        step(s);
    expected.indexContents = true;
    expected.questionSearch = true;
    expected.clipboard.enabled = true;
    expected.fallbackKeywords = {"g", "claude", "gpt"};
    EXPECT_EQ(s, expected);
    // The comparison above cannot catch a default of true, because `expected` was copied from `s`;
    // this line does.
    EXPECT_FALSE(s.semanticSearch);
}

} // namespace
} // namespace tarvello
