// The running applications against a real X server: the windows a stand-in window manager lists
// in _NET_CLIENT_LIST, matched to the entries of an application folder of the test's own, and
// force quitting real X programs (tarvello_clipboard_owner with a window), also ones whose
// window names no process of this machine or one that is not theirs.

#include "Platform/Linux/DesktopApplications.h"
#include "Platform/Linux/ProcessState.h"
#include "Platform/X11Connection.h"
#include "Platform/X11RunningApplications.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// An application folder holding "Image Display" (the class its windows carry: Imdisplay) and
// "Editor" (class Editor), and a /proc holding one process, 4242, a launcher started from
// org.example.Editor.desktop.
class RunningApplicationsX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        fs::remove_all(base);
        fs::create_directories(base / "applications");
        std::ofstream(base / "applications" / "org.example.Display.desktop")
            << "[Desktop Entry]\nType=Application\nName=Image "
               "Display\nExec=display\nStartupWMClass=Imdisplay\n";
        std::ofstream(base / "applications" / "org.example.Editor.desktop")
            << "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nStartupWMClass=Editor\n";
        fs::create_directories(base / "proc" / "4242");
        using namespace std::string_literals;
        std::ofstream(base / "proc" / "4242" / "environ", std::ios::binary)
            << "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.example.Editor.desktop\0"
               "GIO_LAUNCHED_DESKTOP_FILE_PID=4242\0"s;
    }
    void TearDown() override {
        if (desktop.ok()) desktop.clearClientList();
        fs::remove_all(base);
    }

    X11RunningApplications applications(const std::string& procRoot) {
        return X11RunningApplications(X11Connection::current(),
                                      DesktopApplications({(base / "applications").string()}, "C"), procRoot);
    }

    fs::path base = fs::temp_directory_path() / ("tarvello-running-" + std::to_string(getpid()));
    testing::OtherClient desktop; // the window manager and the windows of other programs
};

// Only windows of an application the menus show are listed, and a process number read from
// the window of a program on another machine names nothing here.
TEST_F(RunningApplicationsX11Test, ListsOnlyWindowsOfShownEntriesAndTrustsProcessesOfThisMachineOnly) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications((base / "proc").string());
    const struct {
        const char* name;
        xcb_window_t window;
        std::vector<RunningApp> listed;
    } cases[] = {
        {"a window of no entry", desktop.makeWindow("Unlisted"), {}},
        {"a window of no entry whose process was launched from one",
         desktop.makeWindow("Unlisted", 4242),
         {{"Editor", "org.example.Editor"}}},
        {"the same process number on another machine",
         desktop.makeWindow("Unlisted", 4242, XCB_WINDOW_NONE, "elsewhere.example"),
         {}},
        {"a window without a process of an entry's class",
         desktop.makeWindow("Imdisplay"),
         {{"Image Display", "org.example.Display"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.listClients({c.window});
        EXPECT_EQ(running.all(), c.listed);
    }
}

// Force quit ends what it offers: the process a window of this machine names where the X server
// confirms it is the window's client's, else the X client behind the window (a program without
// _NET_WM_PID, one on another machine, or one naming a process that is not its client: none of
// those numbers may ever be signalled). A program whose connection the server closed exits on
// its own; a killed one ends by the signal. An unrelated process of the same user, named by a
// window that lies, survives every case.
TEST_F(RunningApplicationsX11Test, ForceQuitEndsTheProgramBehindTheWindow) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications("/proc");
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(bystander.waitForStarted(10000));
    const struct {
        const char* name;
        QStringList options;
        QProcess::ExitStatus ended;
    } cases[] = {
        {"a window of a process of this machine", {}, QProcess::CrashExit},
        {"a window without _NET_WM_PID", {QStringLiteral("--no-pid")}, QProcess::NormalExit},
        {"a window of another machine",
         {QStringLiteral("--client-machine=elsewhere.example")},
         QProcess::NormalExit},
        {"a window naming an unrelated process of the same user",
         {QStringLiteral("--pid=%1").arg(bystander.processId())},
         QProcess::NormalExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ClipboardOwnerProcess program(
            QStringList{QStringLiteral("a picture"), QStringLiteral("--window-class=Imdisplay")} + c.options);
        ASSERT_TRUE(program.ready());
        ASSERT_NE(program.window(), 0u);
        desktop.listClients({program.window()});
        ASSERT_EQ(running.all(), (std::vector<RunningApp>{{"Image Display", "org.example.Display"}}));
        EXPECT_TRUE(running.stillRunning("org.example.Display"));

        running.forceQuit("org.example.Display");
        ASSERT_TRUE(program.ends(20000)) << "the program kept running";
        EXPECT_EQ(program.exitStatus(), c.ended);
        EXPECT_FALSE(running.stillRunning("org.example.Display"));
        EXPECT_TRUE(ProcessState::runs(static_cast<long>(bystander.processId())))
            << "a process the window merely named was ended";
    }
    bystander.kill();
    bystander.waitForFinished(5000);
}

// Whether a program still runs is asked the same way: a window whose _NET_WM_PID names no
// process of its client (one that does not exist, or an unrelated one) runs while its program
// does, and not after.
TEST_F(RunningApplicationsX11Test, AProgramRunsWhileItsWindowDoesWhateverProcessItNames) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications("/proc");
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(bystander.waitForStarted(10000));
    const struct {
        const char* name;
        qint64 claimed;
    } cases[] = {
        {"a number no process has (above the kernel's largest)", 2147483646},
        {"an unrelated process of the same user", bystander.processId()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ClipboardOwnerProcess program({QStringLiteral("a picture"),
                                                QStringLiteral("--window-class=Imdisplay"),
                                                QStringLiteral("--pid=%1").arg(c.claimed)});
        ASSERT_TRUE(program.ready());
        desktop.listClients({program.window()});
        ASSERT_EQ(running.all(), (std::vector<RunningApp>{{"Image Display", "org.example.Display"}}));
        EXPECT_TRUE(running.stillRunning("org.example.Display"));

        program.quit();
        ASSERT_TRUE(program.ends(20000));
        EXPECT_FALSE(running.stillRunning("org.example.Display"));
    }
    bystander.kill();
    bystander.waitForFinished(5000);
}

// Never the program itself, whichever way its windows would be ended.
TEST_F(RunningApplicationsX11Test, ForceQuitNeverEndsTheProgramItself) {
    ASSERT_TRUE(desktop.ok());
    xcb_connection_t* own = X11Connection::current();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
    const xcb_window_t window = xcb_generate_id(own);
    xcb_create_window(own, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string wmClass = std::string("imdisplay") + '\0' + "Imdisplay" + '\0';
    xcb_change_property(own, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_flush(own);
    desktop.sync();
    desktop.listClients({window});

    auto running = applications("/proc");
    running.forceQuit("org.example.Display");
    desktop.sync();
    EXPECT_FALSE(xcb_connection_has_error(own));
    xcb_destroy_window(own, window);
    xcb_flush(own);
}

} // namespace
} // namespace tarvello
