/*
 * Checks which files count as entries of an installed application, judged by file name, file type,
 * keys and the program TryExec names. Each case writes a real file into a temporary tree and asks
 * about its path.
 */
#include "Platform/Linux/DesktopEntry.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarvello {
namespace {

using testing::TempTree;

TEST(DesktopEntryApplicationTests, ApplicationPredicate) {
    TempTree tree;
    // The name matters as well as the content: the suffix must be ".desktop" in lower case. Keys
    // count only inside the [Desktop Entry] group, so NoDisplay=true in a later action group hides
    // nothing, and Type=Application in an action group alone is not enough.
    struct Case {
        const char* name;
        const char* content;
        bool application;
    } cases[] = {
        {"plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\n", true},
        {"spaced.desktop", "# comment\n\n[Desktop Entry]\nType = Application\r\nName=S\n", true},
        {"nodisplay.desktop", "[Desktop Entry]\nType=Application\nNoDisplay=true\n", false},
        {"hidden.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"nodisplay-false.desktop", "[Desktop Entry]\nType=Application\nNoDisplay=false\n", true},
        {"link.desktop", "[Desktop Entry]\nType=Link\n", false},
        {"no-type.desktop", "[Desktop Entry]\nName=X\n", false},
        {"other-group.desktop", "[Desktop Action new]\nType=Application\n", false},
        {"action-after.desktop", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nNoDisplay=true\n",
         true},
        {"wrong-suffix.Desktop", "[Desktop Entry]\nType=Application\n", false},
        {"notes.txt", "[Desktop Entry]\nType=Application\n", false},
        {"empty.desktop", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::isApplicationEntry(tree.file(c.name, c.content)), c.application) << c.name;
    // A folder is refused even though its name has the right suffix.
    tree.folder("folder.desktop");
    EXPECT_FALSE(DesktopEntry::isApplicationEntry(tree.path("folder.desktop")));
    EXPECT_FALSE(DesktopEntry::isApplicationEntry(tree.path("missing.desktop")));
    // A pipe carrying the name is never opened for a blocking read.
    ASSERT_EQ(::mkfifo(tree.path("pipe.desktop").c_str(), 0600), 0);
    // The pipe has no writer, so a blocking open would hang the test here.
    EXPECT_FALSE(DesktopEntry::isApplicationEntry(tree.path("pipe.desktop")));
}

// An entry whose TryExec program is not there is left out, as the menus leave it out: the
// program it would run is not installed.
TEST(DesktopEntryApplicationTests, AnEntryWhoseTryExecProgramIsNotThereIsNoApplication) {
    TempTree tree;
    const std::string bin = tree.folder("bin");
    tree.file("bin/editor", "#!/bin/sh\n");
    // The execute bit is what sets this file apart from notes.txt in the cases below.
    ASSERT_EQ(::chmod(tree.path("bin/editor").c_str(), 0755), 0);
    tree.file("bin/notes.txt", "not a program\n");
    // A bare TryExec name is looked up in the list of folders passed to the call, an absolute path
    // is checked as it stands.
    struct Case {
        const char* name;
        std::string tryExec;
        bool application;
    } cases[] = {
        {"no-tryexec", "", true},
        {"found-on-path", "TryExec=editor\n", true},
        {"absolute-and-there", "TryExec=" + tree.path("bin/editor") + "\n", true},
        {"not-on-path", "TryExec=no-such-editor\n", false},
        {"absolute-and-missing", "TryExec=" + tree.path("bin/gone") + "\n", false},
        {"not-executable", "TryExec=notes.txt\n", false},
        {"absolute-not-executable", "TryExec=" + tree.path("bin/notes.txt") + "\n", false},
    };
    for (const auto& c : cases) {
        // Exec is the same in each case, so only the TryExec line decides the result.
        const std::string entry =
            tree.file(std::string("apps/") + c.name + ".desktop",
                      "[Desktop Entry]\nType=Application\nName=E\nExec=editor\n" + c.tryExec);
        // The list starts with a folder that does not hold the program, so the search must go on
        // to `bin`.
        EXPECT_EQ(DesktopEntry::isApplicationEntry(entry, "/nonexistent:" + bin), c.application) << c.name;
    }
}

} // namespace
} // namespace tarvello
