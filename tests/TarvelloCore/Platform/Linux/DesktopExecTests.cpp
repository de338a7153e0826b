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
