// The small services of the shell: the updater wrapper, the About credits, the dry-run switch and
// the C locale of child processes.

#include "Localization/Localization.h"
#include "Platform/ChildProcessLauncher.h"
#include "Shell/AboutCredits.h"
#include "Shell/ActionsDryRun.h"
#include "Shell/UpdaterService.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

// Without a feed address the wrapper has no controller, so a setting of true still reads back as
// false. shared() gives one object for the whole test program, hence the comparison of addresses.
TEST(UpdaterService, WithoutAFeedThereIsNoUpdaterNoMenuItemAndNoChannelHeader) {
    EXPECT_FALSE(UpdaterService::feedAddress());
    auto& updater = UpdaterService::shared();
    EXPECT_EQ(&updater, &UpdaterService::shared());
    EXPECT_FALSE(updater.hasController());
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(updater.httpHeaders().empty());
}

// The height is fixed at 24 and the width follows from the picture's ratio: 200 by 50 gives 200 *
// 24 / 50 = 96.
TEST(AboutCredits, TheWordmarkIs24HighWithItsAspectRatioOnItsOwnLineUnderTheCopyright) {
    const std::string html = AboutCredits::make("© 2025 Tidemarrow", AboutCredits::Wordmark{":/wordmark.png", 200, 50});
    EXPECT_EQ(AboutCredits::wordmarkWidth({"", 200, 50}), 96);
    const auto copyright = html.find("© 2025 Tidemarrow");
    const auto image = html.find("<br/><img src=\":/wordmark.png\" width=\"96\" height=\"24\" alt=\"Tidemarrow\"/>");
    ASSERT_NE(copyright, std::string::npos);
    ASSERT_NE(image, std::string::npos);
    EXPECT_LT(copyright, image);
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(html.rfind("<p align=\"center\">", 0), 0u);
}

TEST(AboutCredits, TheCopyrightLineIsInTheLanguageOfTheProgram) {
    EXPECT_EQ(AboutCredits::copyrightLine(), "Copyright © 2026 Tidemarrow. All rights reserved.");
    l10n::setLanguage("de");
    EXPECT_EQ(AboutCredits::copyrightLine(), "Copyright © 2026 Tidemarrow. Alle Rechte vorbehalten.");
    l10n::setLanguage("ja");
    EXPECT_EQ(AboutCredits::copyrightLine().find("All rights reserved"), std::string::npos);
    // The language holds for the whole program, so English is put back for the tests that follow.
    l10n::setLanguage("en");
}

// A height of 0 gives no ratio to work out a width from, so the picture is dropped and the text
// stands alone, as it does with no wordmark.
TEST(AboutCredits, AWordmarkWithoutHeightIsLeftOutAndTheTextIsEscaped) {
    const std::string html = AboutCredits::make("A <b> & C", AboutCredits::Wordmark{"x.png", 200, 0});
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("A &lt;b&gt; &amp; C"), std::string::npos);
    EXPECT_EQ(AboutCredits::make("c", std::nullopt).find("<img"), std::string::npos);
}

TEST(ActionsDryRun, OnlyTheValueOneTurnsItOn) {
    EXPECT_TRUE(ActionsDryRun::fromValue("1"));
    // The value must match exactly: a space on either side or a second digit is enough to leave
    // the switch off.
    for (const char* value : {"", "0", "true", "yes", "1 ", " 1", "11"})
        EXPECT_FALSE(ActionsDryRun::fromValue(value)) << value;
    EXPECT_FALSE(ActionsDryRun::fromValue(nullptr));
}

TEST(ChildProcessEnvironment, TheCLocaleReplacesLcAllAndKeepsEverythingElse) {
    // The last entry has a second equals sign in its value and must come through whole.
    const std::vector<std::string> before{"HOME=/home/ann", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "X=a=b"};
    const auto after = ChildProcessLauncher::cLocaleEnvironment(before);
    EXPECT_EQ(std::count(after.begin(), after.end(), "LC_ALL=C"), 1);
    // Counting by name as well finds an old entry left beside the new one: with LC_ALL=de_DE.UTF-8
    // still there the count would be 2.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& e) { return e.rfind("LC_ALL=", 0) == 0; }),
              1);
    for (const std::string kept : {"HOME=/home/ann", "LANG=de_DE.UTF-8", "X=a=b"})
        EXPECT_EQ(std::count(after.begin(), after.end(), kept), 1) << kept;
    // With nothing to replace, the entry is added.
    EXPECT_EQ(ChildProcessLauncher::cLocaleEnvironment({}), (std::vector<std::string>{"LC_ALL=C"}));
}

} // namespace
} // namespace tarvello
