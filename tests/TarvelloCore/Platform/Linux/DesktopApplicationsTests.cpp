// Which installed application a window on the desktop belongs to: two application folders in
// order of precedence, entries with and without StartupWMClass, a hidden helper sharing its
// application's class, a launcher in a subfolder, and one added while the list is in use.

#include "Platform/Linux/DesktopApplications.h"

#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvello {
namespace {

void writeEntry(const std::string& path, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nExec=true\n" << body;
}

class DesktopApplicationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeEntry(user + "/org.example.Quill.desktop",
                   "Name=Quill\nName[de]=Feder\nStartupWMClass=QuillMain\n");
        writeEntry(user + "/quill-helper.desktop",
                   "Name=Quill Helper\nNoDisplay=true\nStartupWMClass=QuillMain\n");
        writeEntry(user + "/firefox.desktop", "Name=Firefox (mine)\n");
        writeEntry(system + "/firefox.desktop", "Name=Firefox\n");
        writeEntry(system + "/hidden-tool.desktop", "Name=Tool\nHidden=true\n");
        writeEntry(system + "/kde4/kate.desktop", "Name=Kate\n");
        writeEntry(system + "/org.xfce.mousepad.desktop", "Name=Mousepad\n");
        writeEntry(system + "/org.example.Écrire.desktop", "Name=Écrire\n");
        writeEntry(system + "/org.example.Hidden.desktop", "Name=Hidden\nNoDisplay=true\n");
        writeEntry(system + "/org.example.firefox.desktop", "Name=Another Firefox\n");
    }

    testing::TempFolder folder;
    std::string user = folder.path() + "/user";
    std::string system = folder.path() + "/system";
    DesktopApplications applications{{user, system}, "de_DE.UTF-8"};
};

TEST_F(DesktopApplicationsTest, MatchesByProcessIdThenStartupClassThenIdIgnoringCase) {
    using Application = DesktopApplications::Application;
    struct Case {
        std::optional<std::string> processId;
        std::string instance, windowClass;
        std::optional<Application> expected;
    };
    const std::vector<Case> cases{
        // The desktop id the launcher left in the process wins over the window's class.
        {"firefox", "quillmain", "QuillMain", Application{"firefox", "Firefox (mine)"}},
        // An id that names no entry, or a hidden one, falls back to the class.
        {"gone", "quillmain", "QuillMain", Application{"org.example.Quill", "Feder"}},
        {"quill-helper", "x", "QuillMain", Application{"org.example.Quill", "Feder"}},
        {std::nullopt, "QuillMain", "", Application{"org.example.Quill", "Feder"}},
        // Without StartupWMClass: the id equal to the class or the instance, case ignored (before
        // an id whose last part is: "org.example.firefox").
        {std::nullopt, "Navigator", "Firefox", Application{"firefox", "Firefox (mine)"}},
        {std::nullopt, "kde4-kate", "Kate4", Application{"kde4-kate", "Kate"}},
        // Else the id's last part, as a reverse-domain id's program names its windows, case
        // folded beyond ASCII; the whole id first.
        {std::nullopt, "mousepad", "Mousepad", Application{"org.xfce.mousepad", "Mousepad"}},
        {std::nullopt, "", "ÉCRIRE", Application{"org.example.Écrire", "Écrire"}},
        {std::nullopt, "hidden", "Hidden", std::nullopt},
        // Hidden entries and windows of no application are no regular applications.
        {std::nullopt, "hidden-tool", "Hidden-tool", std::nullopt},
        {std::nullopt, "xterm", "XTerm", std::nullopt},
        {std::nullopt, "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instance + "/" + c.windowClass);
        EXPECT_EQ(applications.match(c.processId, c.instance, c.windowClass), c.expected);
    }
}

TEST_F(DesktopApplicationsTest, AnApplicationInstalledWhileRunningIsFound) {
    EXPECT_FALSE(applications.match(std::nullopt, "zed", "Zed"));
    writeEntry(user + "/dev.zed.Zed.desktop", "Name=Zed\nStartupWMClass=Zed\n");
    EXPECT_EQ(applications.match(std::nullopt, "zed", "Zed"),
              (DesktopApplications::Application{"dev.zed.Zed", "Zed"}));
    std::filesystem::remove(user + "/dev.zed.Zed.desktop");
    EXPECT_FALSE(applications.match(std::nullopt, "zed", "Zed"));
}

// What a running process of an application is called: the program its Exec starts and its
// TryExec program, as named and as the file a link on PATH leads to; the Exec's arguments and
// field codes are no program.
TEST_F(DesktopApplicationsTest, NamesTheProgramsAnApplicationRunsAs) {
    namespace fs = std::filesystem;
    const std::string bin = folder.path() + "/bin";
    fs::create_directories(bin);
    std::ofstream(bin + "/gimp-2.10") << "#!/bin/sh\n";
    fs::permissions(bin + "/gimp-2.10", fs::perms::owner_all);
    fs::create_symlink("gimp-2.10", bin + "/gimp");
    const auto write = [&](const std::string& id, const std::string& keys) {
        std::ofstream(user + "/" + id + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << id << "\n"
            << keys;
    };
    write("gimp", "Exec=gimp %U\nTryExec=gimp\n");
    write("quill-pro", "Exec=\"/opt/Quill Pro/quill\" --new-window %F\n");
    write("broken", "Exec=\"unterminated\nTryExec=/usr/bin/broken-tool\n");
    const struct {
        std::string id;
        std::vector<std::string> names;
    } cases[] = {
        {"gimp", {"gimp", "gimp-2.10"}},
        {"quill-pro", {"quill"}},
        {"broken", {"broken-tool"}},
        {"no-such-entry", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applications.programNames(c.id, bin), c.names) << c.id;
}

// What the Exec gives its program whatever is opened: the arguments without field codes, as
// written in the entry that wins.
TEST_F(DesktopApplicationsTest, GivesTheArgumentsAnApplicationsProgramIsStartedWith) {
    const auto write = [&](const std::string& id, const std::string& keys) {
        std::ofstream(user + "/" + id + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << id << "\n"
            << keys;
    };
    write("scripted", "Exec=/usr/bin/python3 \"/opt/My App/main.py\" %F\n");
    write("broken", "Exec=\"unterminated\n");
    const struct {
        std::string id;
        std::optional<std::vector<std::string>> arguments;
    } cases[] = {
        {"scripted", std::vector<std::string>{"/opt/My App/main.py"}},
        {"broken", std::nullopt},
        {"no-such-entry", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applications.fixedArguments(c.id), c.arguments) << c.id;
}

} // namespace
} // namespace tarvello
