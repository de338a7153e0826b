#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "Platform/Linux/DesktopEntry.h"

#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvello {
namespace {

const char* kEditor = "# A comment\n"
                      "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Text Editor\n"
                      "Name[de]=Texteditor\n"
                      "Name[de_AT]=Texteditor (AT)\n"
                      "Name[sr@latin]=Uređivač\n"
                      "Exec=gedit %U\n"
                      "NoDisplay = false\n"
                      "\n"
                      "[Desktop Action new-window]\n"
                      "Name=New Window\n";

TEST(DesktopEntry, ReadsTheMainGroupOnly) {
    auto entry = DesktopEntry::parse(kEditor);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Text Editor");
    EXPECT_EQ(entry->exec, "gedit %U");
    EXPECT_TRUE(entry->isShownApplication());
    EXPECT_FALSE(DesktopEntry::parse("[Other]\nName=x\n"));
    EXPECT_FALSE(DesktopEntry::parse(""));
}

TEST(DesktopEntry, PicksTheNameForTheLocale) {
    auto entry = DesktopEntry::parse(kEditor);
    ASSERT_TRUE(entry);
    struct Case {
        std::string locale, name;
    };
    for (const Case& c :
         {Case{"de_DE.UTF-8", "Texteditor"}, Case{"de_AT.UTF-8@euro", "Texteditor (AT)"},
          Case{"de", "Texteditor"}, Case{"sr_RS@latin", "Uređivač"}, Case{"fr_FR.UTF-8", "Text Editor"},
          Case{"C", "Text Editor"}, Case{"", "Text Editor"}}) {
        EXPECT_EQ(entry->displayName(c.locale), c.name) << c.locale;
    }
}

TEST(DesktopEntry, HiddenEntriesAndEscapes) {
    auto hidden =
        DesktopEntry::parse("[Desktop Entry]\r\nType=Application\r\nName=A\\sB\\\\C\r\nHidden=true\r\n");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->name, "A B\\C");
    EXPECT_FALSE(hidden->isShownApplication());
    auto link = DesktopEntry::parse("[Desktop Entry]\nType=Link\nName=Site\n");
    EXPECT_FALSE(link->isShownApplication());
}

TEST(DesktopAppDisplayNames, ReadsTheFile) {
    testing::TempFolder folder;
    const std::string path = folder.file("org.example.Editor.desktop");
    std::ofstream(path) << kEditor;
    DesktopAppDisplayNames german("de_DE.UTF-8");
    EXPECT_EQ(german.displayName(path), std::optional<std::string>("Texteditor"));
    EXPECT_FALSE(german.displayName(folder.file("missing.desktop")));
    const std::string nameless = folder.file("nameless.desktop");
    std::ofstream(nameless) << "[Desktop Entry]\nType=Application\n";
    EXPECT_FALSE(german.displayName(nameless));
}

} // namespace
} // namespace tarvello
