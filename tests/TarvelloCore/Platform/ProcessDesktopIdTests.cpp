/*
 * Checks how a process id leads to the id of a desktop application through the process's /proc
 * entries. The fixture writes environ and cgroup files below a temporary root, which is handed to
 * find in place of /proc. One source is the variables a launcher sets, the other the name of a
 * Flatpak scope. The last test gives plain strings to the functions that read a desktop file path
 * and a cgroup line.
 */
#include "Platform/Linux/ProcessDesktopId.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

class ProcessDesktopIdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid in the name keeps test processes running side by side apart, and remove_all
        // clears what an earlier process with the same pid may have left.
        root = fs::temp_directory_path() / ("tarvello-proc-" + std::to_string(getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void write(long pid, const std::string& name, const std::string& content) {
        fs::create_directories(root / std::to_string(pid));
        std::ofstream(root / std::to_string(pid) / name, std::ios::binary) << content;
    }

    fs::path root;
};

TEST_F(ProcessDesktopIdTest, LauncherVariablesNameOnlyTheLaunchedProcess) {
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps its NUL bytes; as a plain literal the content
    // would end after "HOME=/home/a". The PID variable says 42 and so does the folder, so the
    // desktop file counts.
    write(42, "environ",
          "HOME=/home/a\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.Terminal.desktop\0"
          "GIO_LAUNCHED_DESKTOP_FILE_PID=42\0"s);
    EXPECT_EQ(ProcessDesktopId::find(42, root), "org.gnome.Terminal");

    // A program started from that terminal inherits the variables, which do not name it.
    write(43, "environ",
          "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.Terminal.desktop\0"
          "GIO_LAUNCHED_DESKTOP_FILE_PID=42\0"s);
    EXPECT_EQ(ProcessDesktopId::find(43, root), std::nullopt);
}

TEST_F(ProcessDesktopIdTest, FlatpakScopeNamesTheApplication) {
    // The id is what stands between "app-flatpak-" and the hyphen before the number.
    write(7, "cgroup",
          "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
          "app-flatpak-org.keepassxc.KeePassXC-12345.scope\n");
    EXPECT_EQ(ProcessDesktopId::find(7, root), "org.keepassxc.KeePassXC");
}

TEST_F(ProcessDesktopIdTest, NothingForMissingOrUnknownProcesses) {
    EXPECT_EQ(ProcessDesktopId::find(99, root), std::nullopt);
    EXPECT_EQ(ProcessDesktopId::find(0, root), std::nullopt);
    // A login session's scope carries no application name.
    write(8, "cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
    EXPECT_EQ(ProcessDesktopId::find(8, root), std::nullopt);
}

TEST(ProcessDesktopIdParts, Table) {
    struct Case {
        std::string path;
        std::optional<std::string> id;
    };
    // ".desktop" must end the path and have a name before it, so "/a/.desktop" gives nothing.
    for (const Case& c : std::vector<Case>{{"/usr/share/applications/firefox-esr.desktop", "firefox-esr"},
                                           {"org.kde.dolphin.desktop", "org.kde.dolphin"},
                                           {"/a/.desktop", std::nullopt},
                                           {"/a/b.desktop.bak", std::nullopt},
                                           {"", std::nullopt}})
        EXPECT_EQ(ProcessDesktopId::fromDesktopFilePath(c.path), c.id) << c.path;

    // Here path holds a cgroup line. The number must be digits only, so "-x1" gives nothing, and a
    // ".desktop" inside the id stays: "com.bitwarden.desktop-991" gives "com.bitwarden.desktop". A
    // further folder behind the scope does no harm.
    for (const Case& c : std::vector<Case>{
             {"0::/app.slice/app-flatpak-com.bitwarden.desktop-991.scope", "com.bitwarden.desktop"},
             {"0::/app.slice/app-flatpak-org.a.B-1.scope/sub", "org.a.B"},
             {"0::/app.slice/app-flatpak-org.a.B-x1.scope", std::nullopt},
             {"0::/app.slice/app-flatpak-org.a.B.scope", std::nullopt},
             {"0::/app.slice/app-gnome-org.gnome.Nautilus-1.scope", std::nullopt}})
        EXPECT_EQ(ProcessDesktopId::fromCgroupLine(c.path), c.id) << c.path;
}

} // namespace
} // namespace tarvello
