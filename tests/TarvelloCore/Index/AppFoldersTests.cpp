/*
 * Tests the way from an application identifier to its data folder: whether it belongs to the
 * family, which folder name it gets, and where the folder is created. Creation runs against a
 * temporary home passed in through the environment value.
 */
#include "Index/AppFolders.h"

#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

TEST(AppFolders, FamilyOfIdentifiers) {
    struct Case {
        std::string id;
        bool family;
    };
    // Case is ignored, and after the base identifier only the end, "-" or "." may follow:
    // "tarvellox" shares the prefix but fails, while a bare trailing dot passes.
    for (const Case& c :
         {Case{"llc.tidemarrow.tarvello", true}, Case{"llc.tidemarrow.tarvello-pondell", true},
          Case{"llc.tidemarrow.tarvello.dev", true}, Case{"LLC.TideMarrow.Tarvello", true},
          Case{"llc.tidemarrow.tarvello-pondell.beta", true}, Case{"llc.tidemarrow.tarvellox", false},
          Case{"llc.tidemarrow.tarvello.", true}, Case{"org.example.app", false}, Case{"", false}}) {
        EXPECT_EQ(appFolders::isTarvello(c.id), c.family) << c.id;
    }
}

TEST(AppFolders, FolderNames) {
    struct Case {
        std::optional<std::string> id;
        std::string folder;
    };
    // Here case counts: the capitalised identifier keeps its own folder instead of sharing
    // "Tarvello", which also serves foreign and absent identifiers.
    for (const Case& c :
         {Case{"llc.tidemarrow.tarvello", "Tarvello"}, Case{"llc.tidemarrow.tarvello-pondell", "Tarvello"},
          Case{"llc.tidemarrow.tarvello.dev", "llc.tidemarrow.tarvello.dev"},
          Case{"LLC.TIDEMARROW.TARVELLO", "LLC.TIDEMARROW.TARVELLO"}, Case{"org.example.app", "Tarvello"},
          Case{std::nullopt, "Tarvello"}}) {
        EXPECT_EQ(appFolders::folderName(c.id), c.folder) << c.id.value_or("(none)");
    }
}

TEST(AppFolders, CreatesAPrivateFolderInTheUsersDataFolder) {
    testing::TempFolder home;
    datafolder::Environment environment;
    environment.home = home.path();
    environment.uid = ::getuid();

    auto folder = appFolders::applicationSupport(std::string("llc.tidemarrow.tarvello"), environment);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home.path() + "/.local/share/Tarvello");
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A set XDG data folder takes the place of ".local/share" under the home.
    environment.xdgDataHome = home.path() + "/data";
    EXPECT_EQ(appFolders::applicationSupport(std::string("llc.tidemarrow.tarvello.dev"), environment),
              std::optional<std::string>(home.path() + "/data/llc.tidemarrow.tarvello.dev"));
    // An identifier that would leave the data folder gets none.
    EXPECT_FALSE(appFolders::applicationSupport(std::string("llc.tidemarrow.tarvello./../x"), environment));
}

} // namespace
} // namespace tarvello
