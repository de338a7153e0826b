#include "Platform/Linux/DesktopExec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopExec, QuotingIsUndoneAndFieldCodesAreRemoved) {
    struct Case {
        std::string exec;
        std::optional<Args> expected;
    };
    const std::vector<Case> cases{
        {"gedit %U", Args{"gedit"}},
        {"/usr/bin/firefox --new-window %u", Args{"/usr/bin/firefox", "--new-window"}},
        {"app %f %F %u %U %d %D %n %N %i %c %k %v %m", Args{"app"}},
        {"app --name=%c --level 100%%", Args{"app", "--name=", "--level", "100%"}},
        {"\"/opt/My App/run\" \"two words\"", Args{"/opt/My App/run", "two words"}},
        {"sh -c \"echo \\\"hi\\\" \\$HOME \\\\ \\`x\\`\"", Args{"sh", "-c", "echo \"hi\" $HOME \\ `x`"}},
        {"  spaced\targs  ", Args{"spaced", "args"}},
        {"app \"\"", Args{"app", ""}},
        {"", std::nullopt},
        {"%U", std::nullopt},
        {"\"unterminated", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExec::arguments(c.exec), c.expected) << c.exec;
}

// What an entry gives its program whatever is opened: an argument with a field code anywhere in
// it passes something else each time and is left out whole.
TEST(DesktopExec, FixedArgumentsAreThoseWithoutFieldCodes) {
    struct Case {
        std::string exec;
        std::optional<Args> expected;
    };
    const std::vector<Case> cases{
        {"gedit %U", Args{}},
        {"/usr/bin/python3 /opt/app/main.py %F", Args{"/opt/app/main.py"}},
        {"sh -c \"exec app \\\"$1\\\"\" sh %f", Args{"-c", "exec app \"$1\"", "sh"}},
        {"app --name=%c --open=file://%u --level 100%% %i", Args{"--level", "100%"}},
        {"\"/opt/My App/run\" \"two words\"", Args{"two words"}},
        {"", std::nullopt},
        {"\"unterminated", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExec::fixedArguments(c.exec), c.expected) << c.exec;
}

// A process runs what an entry starts only when its command line holds what the entry gives
// the program, in order: an interpreter running another script or command is not the
// application, however its program is called. Bare switches may be left out, as by the same
// program started from a terminal; the words the launcher adds for files and icons are extra.
TEST(DesktopExec, ACommandLineFitsAnEntryWhenItHoldsWhatTheEntryGivesTheProgram) {
    const struct {
        const char* name;
        Args fixed;
        Args commandLine;
        bool fits;
    } cases[] = {
        {"no arguments: any command line", {}, {"gimp", "picture.png"}, true},
        {"the script", {"/opt/app/main.py"}, {"/usr/bin/python3", "/opt/app/main.py"}, true},
        {"the script after the interpreter's own switches and before files",
         {"/opt/app/main.py"},
         {"python3", "-u", "/opt/app/main.py", "--icon", "app", "a.txt"},
         true},
        {"another script", {"/opt/app/main.py"}, {"/usr/bin/python3", "/opt/other/main.py"}, false},
        {"the interpreter alone", {"/opt/app/main.py"}, {"python3"}, false},
        {"the script only as the program's name", {"/opt/app/main.py"}, {"/opt/app/main.py"}, false},
        {"another command", {"-c", "exec app"}, {"sh", "-c", "sleep 100"}, false},
        {"the command", {"-c", "exec app"}, {"sh", "-c", "exec app"}, true},
        {"a bare switch left out", {"--new-window"}, {"firefox"}, true},
        {"a switch with its value", {"--profile=work"}, {"firefox", "--profile=home"}, false},
        {"a short switch with its value joined", {"-mapp"}, {"python3", "-mother"}, false},
        {"the module after a bare switch", {"-m", "app"}, {"python3", "-m", "other"}, false},
        {"the words in another order", {"a", "b"}, {"prog", "b", "a"}, false},
        {"a word only as part of another", {"main.py"}, {"python3", "/opt/app/main.py"}, false},
        {"an empty command line", {"main.py"}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExec::commandLineFits(c.fixed, c.commandLine), c.fits) << c.name;
}

TEST(DesktopExec, ProgramsAreFoundOnThePathOnlyWhenExecutable) {
    const auto folder = std::filesystem::temp_directory_path() / ("tarvello-exec-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    std::ofstream(folder / "a" / "tool") << "data";
    std::ofstream(folder / "b" / "tool") << "#!/bin/sh\n";
    ::chmod((folder / "b" / "tool").c_str(), 0755);
    const std::string path = "relative:" + (folder / "a").string() + ":" + (folder / "b").string();

    EXPECT_EQ(DesktopExec::findProgram("tool", path), (folder / "b" / "tool").string());
    EXPECT_EQ(DesktopExec::findProgram("/abs/tool", path), "/abs/tool");
    EXPECT_FALSE(DesktopExec::findProgram("missing", path));
    EXPECT_FALSE(DesktopExec::findProgram("b/tool", (folder).string()));
    EXPECT_FALSE(DesktopExec::findProgram("", path));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tarvello
