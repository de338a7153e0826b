/*
 * Checks what a desktop entry leads to: a command with its arguments and starting folder, or the
 * reason why it cannot be started. Each case's lines are written to an entry file, read back with
 * DesktopEntry::read and given to plan together with a search path and a desktop name. The stubs
 * lie in separate folders for programs, desktop terminals and the system's terminal, so a case
 * chooses what is installed through its search path alone. The test compares plans and starts none
 * of the stubs itself.
 */
#include "Platform/Linux/DesktopLaunch.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarvello {
namespace {

using testing::TempTree;
using namespace DesktopLaunch;

// Real entries read from files, with programs and terminals as stubs in folders on the search path.
class DesktopLaunchTest : public ::testing::Test {
  protected:
    // An executable stub `name` in the folder `folder` of the tree; its path.
    std::string program(const std::string& folder, const std::string& name) {
        const std::string path = tree.file(folder + "/" + name, "#!/bin/sh\n");
        // The stub needs its execute right, as a file without it counts as no program.
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }
    // The lines land in the main group after Name, so each needs its own line break at the end.
    // Every call uses the same path, so the entry is read before the next call replaces the file.
    DesktopEntry entry(const std::string& lines) {
        const std::string path =
            tree.file("apps/entry.desktop", "[Desktop Entry]\nType=Application\nName=Top\n" + lines);
        const auto read = DesktopEntry::read(path);
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded here and the test goes on with an empty entry.
        EXPECT_TRUE(read);
        return read.value_or(DesktopEntry{});
    }

    TempTree tree;
};

TEST_F(DesktopLaunchTest, EntriesStartAsTheDesktopStartsThem) {
    const std::string tool = program("bin", "top");
    const std::string gnome = program("terminals", "gnome-terminal");
    const std::string konsole = program("terminals", "konsole");
    const std::string xfce = program("terminals", "xfce4-terminal");
    const std::string mate = program("terminals", "mate-terminal");
    const std::string system = program("system", "x-terminal-emulator");
    const std::string bin = tree.path("bin");
    // This path offers all the terminals, the next one only the system's, and bin alone none.
    const std::string every = bin + ":" + tree.path("terminals") + ":" + tree.path("system");
    const std::string systemOnly = bin + ":" + tree.path("system");
    // The space in the name shows that Path is taken whole, without quoting.
    const std::string work = tree.folder("work space");
    // Gets no chmod, unlike the stubs: the file exists but is expected to give NoProgram.
    const std::string plain = tree.file("bin/plain", "not a program\n");

    struct Case {
        const char* name;
        std::string lines;
        // May be empty when Exec names an absolute path, since nothing is then looked up.
        std::string searchPath;
        // Can be a list with colons: "ubuntu:GNOME" selects GNOME's terminal. Case does not
        // matter, and an empty string names no desktop.
        std::string desktop;
        // A Command holds the program, its arguments and the starting folder, which is empty when
        // the entry sets none that can be used.
        Plan plan;
    };
    // With Terminal=true the terminal becomes the program, and the tool's full path moves into the
    // arguments: "top -d 2" under GNOME gives gnome-terminal with --, the path of top, -d and 2. A
    // missing program is reported even when a terminal is there to run it. A relative Path is
    // ignored, but an absolute one that is missing or no folder stops the start. The doubled
    // backslash in \\n puts an escape into the file, which reading turns into a real line break.
    const Case cases[] = {
        {"a program with its arguments, field codes removed", "Exec=top -d 2 %U\n", bin, "GNOME",
         Command{tool, {"-d", "2"}, ""}},
        {"Path is the folder it starts in", "Exec=top\nPath=" + work + "\n", bin, "",
         Command{tool, {}, work}},
        {"a relative Path has nothing to count from", "Exec=top\nPath=work\n", bin, "",
         Command{tool, {}, ""}},
        {"Terminal=false starts it as any other", "Exec=top\nTerminal=false\n", every, "GNOME",
         Command{tool, {}, ""}},
        {"GNOME's terminal takes the program after --", "Exec=top -d 2\nTerminal=true\n", every,
         "ubuntu:GNOME", Command{gnome, {"--", tool, "-d", "2"}, ""}},
        {"Cinnamon runs GNOME's terminal", "Exec=top\nTerminal=true\n", every, "X-Cinnamon",
         Command{gnome, {"--", tool}, ""}},
        {"KDE's terminal takes it after -e", "Exec=top\nTerminal=true\n", every, "KDE",
         Command{konsole, {"-e", tool}, ""}},
        {"Xfce's after -x", "Exec=top\nTerminal=true\n", every, "XFCE", Command{xfce, {"-x", tool}, ""}},
        {"MATE's after -x", "Exec=top\nTerminal=true\n", every, "MATE", Command{mate, {"-x", tool}, ""}},
        {"desktop names in any case", "Exec=top\nTerminal=true\n", every, "kde",
         Command{konsole, {"-e", tool}, ""}},
        {"a desktop without a terminal of its own gets the system's", "Exec=top\nTerminal=true\n", every,
         "LXQt", Command{system, {"-e", tool}, ""}},
        {"no desktop named gets the system's", "Exec=top\nTerminal=true\n", every, "",
         Command{system, {"-e", tool}, ""}},
        {"the desktop's terminal not installed gets the system's", "Exec=top\nTerminal=true\n", systemOnly,
         "GNOME", Command{system, {"-e", tool}, ""}},
        {"the terminal starts in Path", "Exec=top\nTerminal=true\nPath=" + work + "\n", every, "GNOME",
         Command{gnome, {"--", tool}, work}},
        {"no terminal at all", "Exec=top\nTerminal=true\n", bin, "GNOME", NoTerminal{}},
        {"TryExec's program is not there", "Exec=top\nTryExec=no-such-top\n", every, "",
         NoProgram{"no-such-top"}},
        {"TryExec's program is there", "Exec=top\nTryExec=" + tool + "\n", every, "", Command{tool, {}, ""}},
        {"Exec's program is not there", "Exec=no-such-top\nTerminal=true\n", every, "GNOME",
         NoProgram{"no-such-top"}},
        {"a relative path is never looked for", "Exec=./top\n", every, "", NoProgram{"./top"}},
        {"an absolute program is started as named", "Exec=" + tool + " -d 2\n", "", "",
         Command{tool, {"-d", "2"}, ""}},
        {"an absolute program that is not there", "Exec=/nonexistent/prog %U\n", every, "",
         NoProgram{"/nonexistent/prog"}},
        {"an absolute program that is not there, in a terminal", "Exec=/nonexistent/prog\nTerminal=true\n",
         every, "GNOME", NoProgram{"/nonexistent/prog"}},
        {"an absolute file that is no program", "Exec=" + plain + "\n", every, "", NoProgram{plain}},
        {"an absolute folder is no program", "Exec=" + tree.path("bin") + "\n", every, "",
         NoProgram{tree.path("bin")}},
        {"a name with a line break is not found", "Exec=\"zz-missing\\nSECOND LINE\"\n", every, "",
         NoProgram{"zz-missing\nSECOND LINE"}},
        {"a Path that is not there", "Exec=top\nPath=/nonexistent/work\n", bin, "",
         NoFolder{"/nonexistent/work"}},
        {"a Path that is a file", "Exec=top\nPath=" + tool + "\n", bin, "", NoFolder{tool}},
        {"a Path with a line break", "Exec=top\nTerminal=true\nPath=" + work + "\\nSECOND LINE\n", every,
         "GNOME", NoFolder{work + "\nSECOND LINE"}},
        {"no Exec", "Terminal=true\n", every, "GNOME", NoCommandLine{}},
        {"an unterminated quote", "Exec=\"top -d 2\n", every, "", NoCommandLine{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan(entry(c.lines), c.searchPath, c.desktop), c.plan) << c.name;
}

} // namespace
} // namespace tarvello
