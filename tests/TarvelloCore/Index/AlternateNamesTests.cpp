/*
 * Checks that an application record gets its display name as an alternate only if that name is not
 * empty and differs from the file name without ".desktop". A fake lookup keyed by path supplies
 * the names.
 */
#include "Index/AlternateNames.h"

#include "Platform/AppDisplayNames.h"
#include "TarvelloCore/Platform/FakeAppDisplayNames.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvello {
namespace {

TEST(AlternateNames, OnlyApplicationsWithADifferentDisplayName) {
    testing::FakeAppDisplayNames names;
    names.names = {{"/apps/org.gnome.Nautilus.desktop", "Files"},
                   {"/apps/firefox.desktop", "firefox"},
                   {"/apps/empty.desktop", ""},
                   {"/docs/notes.txt", "Notes"}};
    auto app = [](const std::string& path) {
        return FileRecord::make(path, 0, Date(), false, std::nullopt, FileKind::app);
    };
    EXPECT_EQ(alternateNames::forRecord(app("/apps/org.gnome.Nautilus.desktop"), names),
              (std::vector<std::string>{"Files"}));
    EXPECT_TRUE(alternateNames::forRecord(app("/apps/firefox.desktop"), names).empty());
    EXPECT_TRUE(alternateNames::forRecord(app("/apps/empty.desktop"), names).empty());
    EXPECT_TRUE(alternateNames::forRecord(app("/apps/unknown.desktop"), names).empty());
    // The fake does hold "Notes" for this path, so the empty result comes from the record not
    // being an application.
    EXPECT_TRUE(alternateNames::forRecord(FileRecord::make("/docs/notes.txt", 0, Date()), names).empty());
}

} // namespace
} // namespace tarvello
