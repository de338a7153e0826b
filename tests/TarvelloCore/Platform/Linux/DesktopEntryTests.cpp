/*
 * Checks how the text of a desktop entry becomes a name, a description and a shown or hidden
 * application. The parsing tests pass text straight to DesktopEntry::parse and give the locale
 * with each question; the DesktopAppDisplayNames tests write files into a temporary folder and fix
 * the locale when the object is built. kEditor serves both kinds, so a change to it can shift
 * expectations in several tests.
 */
#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "Platform/Linux/DesktopEntry.h"

#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvello {
namespace {

// The second group has a Name of its own, which must not replace "Text Editor". The spaces around
// "=" in NoDisplay are part of the sample too.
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
    // Text without a [Desktop Entry] group gives no entry at all, rather than one with empty
    // fields.
    EXPECT_FALSE(DesktopEntry::parse("[Other]\nName=x\n"));
    EXPECT_FALSE(DesktopEntry::parse(""));
}

TEST(DesktopEntry, PicksTheNameForTheLocale) {
    auto entry = DesktopEntry::parse(kEditor);
    ASSERT_TRUE(entry);
    struct Case {
        std::string locale, name;
    };
    // The encoding never takes part in the match, and a missing country falls back to the
    // language: de_DE.UTF-8 ends at Name[de]. For sr_RS@latin the country is dropped but the
    // modifier kept, which finds Name[sr@latin].
    for (const Case& c :
         {Case{"de_DE.UTF-8", "Texteditor"}, Case{"de_AT.UTF-8@euro", "Texteditor (AT)"},
          Case{"de", "Texteditor"}, Case{"sr_RS@latin", "Uređivač"}, Case{"fr_FR.UTF-8", "Text Editor"},
          Case{"C", "Text Editor"}, Case{"", "Text Editor"}}) {
        EXPECT_EQ(entry->displayName(c.locale), c.name) << c.locale;
    }
}

TEST(DesktopEntry, HiddenEntriesAndEscapes) {
    // The lines end in \r\n, and the \r must not stay in the values. After C++ escaping the text
    // holds A\sB\\C, which reads as "A B\C".
    auto hidden =
        DesktopEntry::parse("[Desktop Entry]\r\nType=Application\r\nName=A\\sB\\\\C\r\nHidden=true\r\n");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->name, "A B\\C");
    EXPECT_FALSE(hidden->isShownApplication());
    auto link = DesktopEntry::parse("[Desktop Entry]\nType=Link\nName=Site\n");
    EXPECT_FALSE(link->isShownApplication());
}

TEST(DesktopEntry, DescribesTheApplicationByCommentThenGenericNameInTheLocale) {
    auto full = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=Firefox\n"
                                    "GenericName=Web Browser\nGenericName[de]=Webbrowser\n"
                                    "Comment=Browse the World Wide Web\nComment[de]=Im Internet surfen\n"
                                    "Comment[fr_FR]=\nKeywords=web;\n");
    ASSERT_TRUE(full);
    auto generic = DesktopEntry::parse("[Desktop Entry]\nName=Files\nGenericName=File Manager\n"
                                       "GenericName[de]=Dateiverwaltung\n");
    // With only a German generic name, no locale gives an empty description, while "de" gives
    // "Werkzeug".
    auto bare = DesktopEntry::parse("[Desktop Entry]\nName=Tool\nGenericName[de]=Werkzeug\n");
    struct Case {
        // Points into the optionals above, which must outlive the cases.
        const DesktopEntry* entry;
        std::string locale, description;
    };
    for (const Case& c :
         {Case{&*full, "", "Browse the World Wide Web"}, Case{&*full, "de_DE.UTF-8", "Im Internet surfen"},
          Case{&*full, "fr_FR.UTF-8", "Browse the World Wide Web"}, // an empty translation
          Case{&*generic, "", "File Manager"}, Case{&*generic, "de_CH", "Dateiverwaltung"},
          Case{&*bare, "", ""}, Case{&*bare, "de", "Werkzeug"}}) {
        EXPECT_EQ(c.entry->description(c.locale), c.description) << c.entry->name << " " << c.locale;
    }
    EXPECT_EQ(full->displayName("de"), "Firefox") << "GenericName[de] is no name";
}

TEST(DesktopAppDisplayNames, LabelsReadTheNameAndDescriptionTogether) {
    testing::TempFolder folder;
    const std::string path = folder.file("org.example.Editor.desktop");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before label reads it.
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                           "Comment=Edit text files\nComment[de]=Textdateien bearbeiten\n";
    const auto label = DesktopAppDisplayNames("de_DE.UTF-8").label(path);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->name, "Texteditor");
    EXPECT_EQ(label->description, "Textdateien bearbeiten");
    EXPECT_FALSE(DesktopAppDisplayNames("").label(folder.file("missing.desktop")));
}

TEST(DesktopAppDisplayNames, ReadsTheFile) {
    testing::TempFolder folder;
    const std::string path = folder.file("org.example.Editor.desktop");
    std::ofstream(path) << kEditor;
    DesktopAppDisplayNames german("de_DE.UTF-8");
    EXPECT_EQ(german.displayName(path), std::optional<std::string>("Texteditor"));
    EXPECT_FALSE(german.displayName(folder.file("missing.desktop")));
    // An entry that can be read but has no Name gives no display name, not an empty string.
    const std::string nameless = folder.file("nameless.desktop");
    std::ofstream(nameless) << "[Desktop Entry]\nType=Application\n";
    EXPECT_FALSE(german.displayName(nameless));
}

} // namespace
} // namespace tarvello
