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
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }
    DesktopEntry entry(const std::string& lines) {
        const std::string path =
            tree.file("apps/entry.desktop", "[Desktop Entry]\nType=Application\nName=Top\n" + lines);
        const auto read = DesktopEntry::read(path);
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
    const std::string every = bin + ":" + tree.path("terminals") + ":" + tree.path("system");
    const std::string systemOnly = bin + ":" + tree.path("system");

    struct Case {
        const char* name;
        std::string lines;
        std::string searchPath;
        std::string desktop;
        Plan plan;
    };
    const Case cases[] = {
        {"a program with its arguments, field codes removed", "Exec=top -d 2 %U\n", bin, "GNOME",
         Command{tool, {"-d", "2"}, ""}},
        {"Path is the folder it starts in", "Exec=top\nPath=/srv/work space\n", bin, "",
         Command{tool, {}, "/srv/work space"}},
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
        {"the terminal starts in Path", "Exec=top\nTerminal=true\nPath=/srv\n", every, "GNOME",
         Command{gnome, {"--", tool}, "/srv"}},
        {"no terminal at all", "Exec=top\nTerminal=true\n", bin, "GNOME", NoTerminal{}},
        {"TryExec's program is not there", "Exec=top\nTryExec=no-such-top\n", every, "",
         NoProgram{"no-such-top"}},
        {"TryExec's program is there", "Exec=top\nTryExec=" + tool + "\n", every, "", Command{tool, {}, ""}},
        {"Exec's program is not there", "Exec=no-such-top\nTerminal=true\n", every, "GNOME",
         NoProgram{"no-such-top"}},
        {"a relative path is never looked for", "Exec=./top\n", every, "", NoProgram{"./top"}},
        {"no Exec", "Terminal=true\n", every, "GNOME", NoCommandLine{}},
        {"an unterminated quote", "Exec=\"top -d 2\n", every, "", NoCommandLine{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan(entry(c.lines), c.searchPath, c.desktop), c.plan) << c.name;
}

} // namespace
} // namespace tarvello
