/*
 * Checks which aliases and applications the row sources offer, against real files in a temporary
 * home. The fixture writes one identical launcher both inside and outside the only application
 * folder, so a different answer for the two comes from their place, not their text. Each test then
 * builds its own sources over that home and asks them directly, without an engine.
 */
#include "Engine/EngineRowSources.h"

#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tarvello {
namespace {

class EngineRowSourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(home.file("apps"));
        std::filesystem::create_directories(home.file("Downloads"));
        const std::string launcher = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";
        // A write that succeeds gives a false result, so a failed one ends the setup here.
        ASSERT_FALSE(fileio::writeAtomically(home.file("apps/editor.desktop"), launcher));
        ASSERT_FALSE(fileio::writeAtomically(home.file("Downloads/editor.desktop"), launcher));
        ASSERT_FALSE(fileio::writeAtomically(home.file("Downloads/report.pdf"), "%PDF"));
        // Mode 0755 sets the execute bits, which makes this a script that can be run.
        ASSERT_FALSE(fileio::writeAtomically(home.file("Downloads/install.sh"), "#!/bin/sh\n", 0755));
    }

    // Names apps as the sole application folder; Downloads is in the same home but not on that
    // list.
    RowSources sources() {
        return EngineRowSources::make(
            Desktop::other, Calendar::utc(), std::make_shared<DesktopAppDisplayNames>(""),
            std::make_shared<LinuxPathTest>(home.path(), std::vector<std::string>{home.file("apps")}));
    }

    testing::TempFolder home;
};

TEST_F(EngineRowSourcesTest, AliasesThatWouldRunAProgramGiveNoRow) {
    const RowSources rows = sources();
    struct Case {
        std::string target;
        bool offered;
    };
    const Case cases[] = {
        {home.file("apps/editor.desktop"), true},
        {home.file("Downloads/report.pdf"), true},
        {home.file("Offline/report.pdf"), true}, // not there now: kept, it may come back
        {"https://example.org", true},
        {home.file("Downloads/editor.desktop"), false},
        {home.file("Downloads/install.sh"), false},
    };
    for (const Case& c : cases) {
        const UserAlias alias{Uuid{}, "ed", c.target};
        // EXPECT lets the remaining cases run after a mismatch, and the target printed tells which
        // one failed.
        EXPECT_EQ(rows.resolveAlias(alias).has_value(), c.offered) << c.target;
    }
    // The row takes its name from the launcher's Name entry, not from the alias's "ed".
    const auto app = rows.resolveAlias(UserAlias{Uuid{}, "ed", home.file("apps/editor.desktop")});
    ASSERT_TRUE(app);
    EXPECT_EQ(app->displayName, "Editor");
}

TEST_F(EngineRowSourcesTest, ApplicationsAreDescribedFromTheirDesktopFile) {
    ASSERT_FALSE(
        fileio::writeAtomically(home.file("apps/browser.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Web\nGenericName=Web Browser\n"));
    const RowSources rows = sources();
    // Stops before the calls below if no describeApp was set.
    ASSERT_TRUE(rows.describeApp);
    const auto browser = rows.describeApp(home.file("apps/browser.desktop"));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->title, "Web");
    EXPECT_EQ(browser->subtitle, "Web Browser");
    // A path in the application folder is not enough: without a file there is no description.
    EXPECT_FALSE(rows.describeApp(home.file("apps/missing.desktop")));
    // A launcher outside the application folders that an older index still calls an
    // application is not shown under the name it claims.
    EXPECT_FALSE(rows.describeApp(home.file("Downloads/editor.desktop")));
}

} // namespace
} // namespace tarvello
