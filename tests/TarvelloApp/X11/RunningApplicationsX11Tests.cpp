// The running applications against a real X server: the windows a stand-in window manager lists
// in _NET_CLIENT_LIST, matched to the entries of an application folder of the test's own, and
// force quitting real X programs (tarvello_clipboard_owner with a window), also ones whose
// window names no process of this machine or one that is not theirs, and a program that goes to
// the background (tarvello_forking_window), its number perhaps given to another process since.

#include "Platform/Linux/DesktopApplications.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/LaunchedPrograms.h"
#include "Platform/Linux/Pidfd.h"
#include "Platform/Linux/ProcessExecutable.h"
#include "Platform/Linux/ProcessState.h"
#include "Platform/WatchedProcessStarter.h"
#include "Platform/X11Connection.h"
#include "Platform/X11RunningApplications.h"
#include "Platform/X11WindowApplication.h"
#include "Shell/SystemActionRunner.h"
#include "TarvelloApp/Shell/ShellFakes.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/ForkingWindowProcess.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <linux/sched.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

using testing::waitUntil;

// Starts `arguments` (the program's path first) as the process numbered `pid` here, the first
// process of a pid namespace of its own, as an unrelated program that got the number of one that
// ended; holds it once it runs that program. -1 when the system does not let this program choose
// a number (it needs CAP_SYS_ADMIN).
int startNumbered(pid_t pid, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t helper = ::fork();
    if (helper < 0) return -1;
    if (helper == 0) {
        if (::unshare(CLONE_NEWPID) != 0) _exit(1);
        pid_t numbers[2] = {1, pid}; // in the new namespace, and here
        clone_args cloneArguments{};
        cloneArguments.exit_signal = SIGCHLD;
        cloneArguments.set_tid = reinterpret_cast<std::uint64_t>(numbers);
        cloneArguments.set_tid_size = 2;
        const long started = ::syscall(SYS_clone3, &cloneArguments, sizeof cloneArguments);
        if (started < 0) _exit(2);
        if (started == 0) {
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    if (::waitpid(helper, &status, 0) != helper || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const int held = pidfd::open(pid);
    if (held >= 0 && !waitUntil([&] { return ProcessExecutable::commandLine(pid) == arguments; })) {
        pidfd::send(held, SIGKILL);
        ::close(held);
        return -1;
    }
    return held;
}

// The state letter of a process ('R', 'S', 'T' stopped …); 0 when it cannot be read.
char processState(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

int sleepNumbered(pid_t pid) {
    return startNumbered(pid, {"/bin/sleep", "600"});
}

// A start through the program's own starter, watched on threads of the test's own: what it
// started and what the test held of it are ended with it.
struct OwnStart {
    std::vector<std::thread> watching;
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(-1);
    std::vector<int> held;

    OwnStart() = default;
    OwnStart(const OwnStart&) = delete;
    OwnStart& operator=(const OwnStart&) = delete;
    ~OwnStart() {
        for (auto& thread : watching)
            thread.join();
        held.push_back(started->load());
        for (const int process : held) {
            pidfd::send(process, SIGKILL);
            if (process >= 0) ::close(process);
        }
    }
};

// Force quit as the user asks for it: the running applications of the folder "applications" in
// `base`, a question answered by the test, a toast that keeps what it was told, and the checks
// after the force quit run by the test.
struct ForceQuitWatch {
    // `launched` holds what the program started for entries.
    explicit ForceQuitWatch(const fs::path& base, std::shared_ptr<LaunchedPrograms> launched = nullptr)
        : running(std::make_shared<X11RunningApplications>(
              X11Connection::current(), DesktopApplications({(base / "applications").string()}, "C"), "/proc",
              0, std::function<std::uint64_t()>(), std::move(launched))),
          runner([this] {
              SystemActionRunner::Services services;
              services.alerts = alerts;
              services.toast = toast;
              services.applications = running;
              services.scheduler = scheduler;
              return services;
          }()) {}

    std::shared_ptr<X11RunningApplications> running;
    std::shared_ptr<fakes::Alerts> alerts = std::make_shared<fakes::Alerts>();
    std::shared_ptr<fakes::Toast> toast = std::make_shared<fakes::Toast>();
    std::shared_ptr<fakes::Scheduler> scheduler = std::make_shared<fakes::Scheduler>();
    SystemActionRunner runner;
};

// An application folder holding "Image Display" (the class its windows carry: Imdisplay; its
// program the test's X program), "Forked" (class Forked, tarvello_forking_window) and "Editor"
// (class Editor), "Scripted" (class Scripted, a script the shell runs: its program an
// interpreter), "Interpreted" (class Interpreted, the shell given only the files opened),
// "Mousepad" (no StartupWMClass, its id org.xfce.mousepad), and a /proc holding one process, 4242, a launcher
// started from org.example.Editor.desktop.
class RunningApplicationsX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        fs::remove_all(base);
        fs::create_directories(base / "applications");
        std::ofstream(base / "applications" / "org.example.Display.desktop")
            << "[Desktop Entry]\nType=Application\nName=Image Display\nExec=" TARVELLO_CLIPBOARD_OWNER
               "\nStartupWMClass=Imdisplay\n";
        std::ofstream(base / "applications" / "org.example.Forked.desktop")
            << "[Desktop Entry]\nType=Application\nName=Forked\nExec=" TARVELLO_FORKING_WINDOW
               " --new-window\nStartupWMClass=Forked\n";
        std::ofstream(base / "applications" / "org.example.Editor.desktop")
            << "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nStartupWMClass=Editor\n";
        std::ofstream(base / "applications" / "org.xfce.mousepad.desktop")
            << "[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %F\n";
        std::ofstream(base / "applications" / "org.example.Interpreted.desktop")
            << "[Desktop Entry]\nType=Application\nName=Interpreted\nExec=/bin/sh %F\n"
               "StartupWMClass=Interpreted\n";
        std::ofstream(base / "scripted.sh") << "sleep 600\nexit 0\n";
        std::ofstream(base / "applications" / "org.example.Scripted.desktop")
            << "[Desktop Entry]\nType=Application\nName=Scripted\nExec=/bin/sh " << script()
            << "\nStartupWMClass=Scripted\n";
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

    X11RunningApplications applications(const std::string& procRoot, long ownProcess = 0) {
        return X11RunningApplications(X11Connection::current(),
                                      DesktopApplications({(base / "applications").string()}, "C"), procRoot,
                                      ownProcess);
    }

    std::string script() const { return (base / "scripted.sh").string(); }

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
        {"a window whose class is the last part of an entry's id, in other case",
         desktop.makeWindow("Mousepad"),
         {{"Mousepad", "org.xfce.mousepad"}}},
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
    ASSERT_TRUE(bystander.waitForStarted(testing::waitLimitMs));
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
        ASSERT_TRUE(program.ends(testing::waitLimitMs)) << "the program kept running";
        EXPECT_EQ(program.exitStatus(), c.ended);
        EXPECT_FALSE(running.stillRunning("org.example.Display"));
        EXPECT_TRUE(ProcessState::runs(static_cast<long>(bystander.processId())))
            << "a process the window merely named was ended";
    }
    bystander.kill();
    bystander.waitForFinished(testing::waitLimitMs);
}

// Whether a program still runs is asked the same way: a window whose _NET_WM_PID names no
// process of its client (one that does not exist, or an unrelated one) runs while its program
// does, and not after.
TEST_F(RunningApplicationsX11Test, AProgramRunsWhileItsWindowDoesWhateverProcessItNames) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications("/proc");
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(bystander.waitForStarted(testing::waitLimitMs));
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
        ASSERT_TRUE(program.ends(testing::waitLimitMs));
        EXPECT_FALSE(running.stillRunning("org.example.Display"));
    }
    bystander.kill();
    bystander.waitForFinished(testing::waitLimitMs);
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

// A program that went to the background: the process its window names (the one that connected,
// as the X server still says) has ended, and a child it started keeps the connection. Whether
// the first process was collected or not, it is no longer the application: the window's client
// is ended. One that still runs is killed; the window its child keeps is still there, so the
// application still runs, until its windows' clients are ended too.
TEST_F(RunningApplicationsX11Test, ForceQuitEndsTheWindowOfAProgramThatWentToTheBackground) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications("/proc");
    const struct {
        const char* name;
        QString option;
        bool firstStays;
    } cases[] = {
        {"its first process ended and was collected", QStringLiteral("--collect-first"), false},
        {"its first process ended and was not collected", QString(), false},
        {"its first process still runs beside the child", QStringLiteral("--first-stays"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ForkingWindowProcess program(QStringLiteral("Forked"), c.option);
        ASSERT_TRUE(program.ready());
        if (!c.firstStays) {
            ASSERT_TRUE(program.ended(program.first));
        }
        desktop.listClients({program.window});
        ASSERT_EQ(running.all(), (std::vector<RunningApp>{{"Forked", "org.example.Forked"}}));

        running.forceQuit("org.example.Forked");
        if (c.firstStays) {
            EXPECT_TRUE(program.ended(program.first)) << "the application's process was not killed";
            desktop.sync();
            EXPECT_TRUE(ProcessState::runs(program.child));
            EXPECT_TRUE(running.stillRunning("org.example.Forked")) << "its window is still there";
            running.endWindows("org.example.Forked");
        }
        EXPECT_TRUE(program.ended(program.child)) << "the child keeping the window kept running";
        desktop.sync();
        EXPECT_FALSE(running.stillRunning("org.example.Forked"));
    }
}

// The X server names the process that connected even after it ended; that number given to an
// unrelated process since (a `sleep`, here the first of a pid namespace of its own) is never
// signalled: the window's client is ended instead.
TEST_F(RunningApplicationsX11Test, ForceQuitNeverSignalsAProcessThatGotTheNumberOfTheOneThatConnected) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications("/proc");
    testing::ForkingWindowProcess program(QStringLiteral("Forked"), QStringLiteral("--collect-first"));
    ASSERT_TRUE(program.ready());
    ASSERT_TRUE(waitUntil([&] { return !fs::exists("/proc/" + std::to_string(program.first)); }));
    const int bystander = sleepNumbered(static_cast<pid_t>(program.first));
    if (bystander < 0) GTEST_SKIP() << "this system does not let the test give a process a chosen number";
    desktop.listClients({program.window});
    ASSERT_EQ(running.all(), (std::vector<RunningApp>{{"Forked", "org.example.Forked"}}));

    running.forceQuit("org.example.Forked");
    EXPECT_TRUE(program.ended(program.child)) << "the child keeping the window kept running";
    EXPECT_TRUE(pidfd::running(bystander)) << "the process that got the number was signalled";
    pidfd::send(bystander, SIGKILL);
    ::close(bystander);
}

// An interpreter proves nothing: the number of the process that connected (a program that went to
// the background) given since to an unrelated process running the shell of an entry whose Exec
// is "/bin/sh SCRIPT" is never signalled, whether that one runs another command or the entry's
// very command line: the window's client is ended instead. The first got its number before the
// window was first seen, so only its arguments tell it apart; the second got it after, so only
// its start does.
TEST_F(RunningApplicationsX11Test, ForceQuitNeverSignalsAStrangerRunningTheEntrysInterpreter) {
    ASSERT_TRUE(desktop.ok());
    const struct {
        const char* name;
        const char* application; // its name and the class of its window
        std::vector<std::string> stranger;
        bool numberedBeforeFirstSeen;
    } cases[] = {
        {"another command of the same shell, numbered before the window was first seen",
         "Scripted",
         {"/bin/sh", "-c", "sleep 600; exit 0"},
         true},
        {"the entry's own command line, numbered after the window was first seen",
         "Scripted",
         {"/bin/sh", script()},
         false},
        // Its Exec ("/bin/sh %F") gives the shell nothing of its own: any shell fits it.
        {"the shell of an entry that gives it only files, numbered before the window was first seen",
         "Interpreted",
         {"/bin/sh", "-c", "sleep 600; exit 0"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string identifier = std::string("org.example.") + c.application;
        const std::vector<RunningApp> listed{{c.application, identifier}};
        auto running = applications("/proc");
        testing::ForkingWindowProcess program(QString::fromUtf8(c.application),
                                              QStringLiteral("--collect-first"));
        ASSERT_TRUE(program.ready());
        ASSERT_TRUE(waitUntil([&] { return !fs::exists("/proc/" + std::to_string(program.first)); }));
        desktop.listClients({program.window});
        if (!c.numberedBeforeFirstSeen) {
            ASSERT_EQ(running.all(), listed);
            // Start times are counted in ticks of 10 ms: the stranger starts in a later one.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        const int stranger = startNumbered(static_cast<pid_t>(program.first), c.stranger);
        if (stranger < 0) GTEST_SKIP() << "this system does not let the test give a process a chosen number";
        ASSERT_EQ(ProcessExecutable::fileName(program.first), fs::canonical("/bin/sh").filename().string())
            << "the stranger runs the entry's interpreter";
        if (c.numberedBeforeFirstSeen) {
            ASSERT_EQ(running.all(), listed);
        }

        running.forceQuit(identifier);
        EXPECT_TRUE(program.ended(program.child)) << "the child keeping the window kept running";
        EXPECT_TRUE(pidfd::running(stranger)) << "the stranger that got the number was signalled";
        pidfd::send(stranger, SIGKILL);
        ::close(stranger);
        desktop.sync();
        EXPECT_FALSE(running.stillRunning(identifier));
    }
}

// A process running the entry's program is the application only with the arguments the entry
// gives it, or when it was started from the entry: one started with others has its X client
// ended, and is not signalled (it ends on its own).
TEST_F(RunningApplicationsX11Test, ForceQuitSignalsAProgramOnlyWithTheArgumentsOfItsEntryOrStartedFromIt) {
    ASSERT_TRUE(desktop.ok());
    const struct {
        const char* name;
        const char* execArguments;
        bool launchedFromEntry;
        QProcess::ExitStatus ended;
    } cases[] = {
        {"the entry's arguments", "\"a picture\" --window-class=Drawn", false, QProcess::CrashExit},
        {"other arguments", "\"a drawing\" --window-class=Drawn", false, QProcess::NormalExit},
        {"other arguments, started from the entry", "\"a drawing\" --window-class=Drawn", true,
         QProcess::CrashExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path entry = base / "applications" / "org.example.Drawn.desktop";
        std::ofstream(entry)
            << "[Desktop Entry]\nType=Application\nName=Drawn\nExec=" TARVELLO_CLIPBOARD_OWNER " "
            << c.execArguments << "\nStartupWMClass=Drawn\n";
        auto running = applications("/proc");
        testing::ClipboardOwnerProcess program(
            {QStringLiteral("a picture"), QStringLiteral("--window-class=Drawn")},
            c.launchedFromEntry ? QString::fromStdString(entry.string()) : QString());
        ASSERT_TRUE(program.ready());
        desktop.listClients({program.window()});
        ASSERT_EQ(running.all(), (std::vector<RunningApp>{{"Drawn", "org.example.Drawn"}}));

        running.forceQuit("org.example.Drawn");
        ASSERT_TRUE(program.ends(testing::waitLimitMs)) << "the program kept running";
        EXPECT_EQ(program.exitStatus(), c.ended);
        EXPECT_FALSE(running.stillRunning("org.example.Drawn"));
    }
}

// A hung program (stopped, or spinning without ever looking at its connection) started from an
// entry that runs it through `env`, a shell's "exec", or a script of its own. What env and a
// shell's exec start is the entry's program with its arguments: it is killed and ends. What a
// script starts cannot be proven to be the application: only its window's client is ended,
// which a hung program never notices; the watch after the force quit says it runs on, naming
// it, and it does. Either way no program is shown as ended while it runs.
TEST_F(RunningApplicationsX11Test, ForceQuitEndsAHungProgramOfEachEntryShapeOrSaysItRunsOn) {
    ASSERT_TRUE(desktop.ok());
    const std::string owner = TARVELLO_CLIPBOARD_OWNER;
    const fs::path wrapper = base / "hung-wrapper";
    const struct {
        const char* name;
        std::string exec;
        bool argumentsAfter; // the program's own arguments follow (else they are in the command)
        bool proven;
    } shapes[] = {
        {"env with switches and an assignment", "env -u TARVELLO_UNSET -- TARVELLO_SHAPE=env " + owner, true,
         true},
        {"sh -c exec", "/bin/sh -c \"exec \\\"\\$0\\\" \\\"\\$@\\\"\" " + owner, true, true},
        {"bash -c exec", "bash -c \"exec " + owner + " 'a picture' --window-class=Hung \\\"\\$@\\\"\" bash",
         false, true},
        {"env around dash -c exec", "env A=1 dash -c \"exec " + owner + " \\\"\\$@\\\"\" dash", true, true},
        {"a script that runs the program", wrapper.string(), true, false},
    };
    std::ofstream(wrapper) << "#!/bin/sh\n\"" << owner << "\" \"$@\"\nexit 0\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    for (const bool spin : {false, true}) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + (spin ? ", spinning" : ", stopped"));
            std::string exec = shape.exec;
            if (shape.argumentsAfter) exec += " \"a picture\" --window-class=Hung";
            if (spin) exec += " --spin";
            std::ofstream(base / "applications" / "org.example.Hung.desktop")
                << "[Desktop Entry]\nType=Application\nName=Hung\nExec=" << exec
                << " %U\nStartupWMClass=Hung\n";
            ForceQuitWatch watch(base);
            const auto& running = watch.running;
            const auto& toast = watch.toast;
            const auto& scheduler = watch.scheduler;

            // Started as a launcher starts the entry.
            const auto arguments = DesktopExec::arguments(exec);
            ASSERT_TRUE(arguments);
            const auto tool = DesktopExec::findProgram(arguments->front(), std::getenv("PATH"));
            ASSERT_TRUE(tool) << arguments->front();
            QStringList rest;
            for (std::size_t i = 1; i < arguments->size(); ++i)
                rest << QString::fromStdString((*arguments)[i]);
            testing::ClipboardOwnerProcess program(QString::fromStdString(*tool), rest);
            ASSERT_TRUE(program.ready());
            const long pid = X11WindowApplication::process(X11Connection::current(), program.window()).pid;
            ASSERT_EQ(ProcessExecutable::fileName(pid), fs::path(owner).filename().string());
            const int held = pidfd::open(static_cast<pid_t>(pid));
            ASSERT_GE(held, 0);
            if (!spin) {
                ::kill(static_cast<pid_t>(pid), SIGSTOP);
                ASSERT_TRUE(testing::waitUntil([&] { return processState(pid) == 'T'; }, testing::waitLimit));
            }
            desktop.listClients({program.window()});
            ASSERT_EQ(running->all(), (std::vector<RunningApp>{{"Hung", "org.example.Hung"}}));

            watch.alerts->answers = {true};
            watch.runner.runSystem("forcequit:org.example.Hung");
            if (shape.proven) {
                EXPECT_TRUE(testing::waitUntil([&] { return !pidfd::running(held); }, testing::waitLimit))
                    << "the hung program was not ended";
            }
            // Its window goes either way: killed, or its client's connection closed.
            EXPECT_TRUE(testing::waitUntil([&] { return !running->stillRunning("org.example.Hung"); },
                                testing::waitLimit));
            while (!scheduler->pending.empty())
                scheduler->fireNext();
            if (shape.proven) {
                EXPECT_TRUE(toast->shown.empty());
            } else {
                EXPECT_TRUE(pidfd::running(held)) << "said to run on, yet it ended";
                EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                            {"Hung is still running",
                                             "Its window was closed, but its program “" +
                                                 fs::path(owner).filename().string() + "” (process " +
                                                 std::to_string(pid) + ") did not end after Force Quit.",
                                             true, fakes::Toast::Detail::sentence}}));
            }
            pidfd::send(held, SIGKILL);
            testing::waitUntil([&] { return !pidfd::running(held); }, testing::waitLimit);
            ::close(held);
        }
    }
}

// The shell of an entry that gives it only the files opened ("/bin/sh %F"), started by this
// program's own starter for the entry with a script: its command line proves nothing, yet what
// it runs descends from what the program started for the entry. A hung program the script runs
// (or execs into) is ended, and nothing is said; a stranger running the same shell that got the
// number of the process the window names (before the window was first seen) descends from
// nothing started, and is spared: only the window's client is ended.
TEST_F(RunningApplicationsX11Test,
       ForceQuitEndsWhatTheProgramStartedForAnEntryThatProvesNothingByItsCommandLine) {
    ASSERT_TRUE(desktop.ok());
    const std::string owner = TARVELLO_CLIPBOARD_OWNER;
    const fs::path input = base / "input"; // never ends: opened for reading and writing
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    const fs::path ready = base / "ready";
    const struct {
        const char* name;
        std::string script;
        bool stranger; // a stranger takes the number of the process the window names
    } cases[] = {
        {"the script runs the hung program",
         "\"" + owner + "\" 'a picture' --window-class=Interpreted\nexit 0\n", false},
        {"the script execs the hung program",
         "exec \"" + owner + "\" 'a picture' --window-class=Interpreted\n", false},
        {"a stranger of the shell took the number the window names",
         "exec " TARVELLO_FORKING_WINDOW " Interpreted --collect-first\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ready);
        const fs::path script = base / "interpreted.sh";
        std::ofstream(script) << "exec 0<>'" << input.string() << "' >'" << ready.string() << "'\n"
                              << c.script;
        const auto launched = std::make_shared<LaunchedPrograms>();
        ForceQuitWatch watch(base, launched);
        OwnStart start;
        WatchedProcessStarter::Services services;
        services.background = [&](std::function<void()> task) {
            start.watching.emplace_back(std::move(task));
        };
        services.main = std::make_shared<testing::ManualExecutor>();
        services.watch = 1;
        WatchedProcessStarter starter(services);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        starter.start("/bin/sh", {script.string()}, environment, {}, nullptr,
                      [launched, started = start.started](long pid) {
                          launched->add("org.example.Interpreted", pid);
                          started->store(pidfd::open(static_cast<pid_t>(pid)));
                      });
        std::vector<std::string> words;
        ASSERT_TRUE(waitUntil(
            [&] {
                std::ifstream said(ready);
                words.clear();
                for (std::string word; said >> word;)
                    words.push_back(word);
                return !words.empty() && words[0] == "ready" && words.size() == (c.stranger ? 4u : 2u);
            },
            testing::waitLimit));
        const auto window = static_cast<std::uint32_t>(std::stoul(words[1]));
        const long pid = X11WindowApplication::process(X11Connection::current(), window).pid;
        const int held = pidfd::open(static_cast<pid_t>(c.stranger ? std::stol(words[3]) : pid));
        ASSERT_GE(held, 0);
        start.held.push_back(held);
        int stranger = -1;
        if (c.stranger) {
            ASSERT_TRUE(waitUntil([&] { return !fs::exists("/proc/" + std::to_string(pid)); },
                                testing::waitLimit));
            stranger = startNumbered(static_cast<pid_t>(pid), {"/bin/sh", "-c", "sleep 600; exit 0"});
            if (stranger < 0)
                GTEST_SKIP() << "this system does not let the test give a process a chosen number";
            start.held.push_back(stranger);
        } else {
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
            ASSERT_TRUE(waitUntil([&] { return processState(pid) == 'T'; }, testing::waitLimit));
        }
        desktop.listClients({window});
        ASSERT_EQ(watch.running->all(),
                  (std::vector<RunningApp>{{"Interpreted", "org.example.Interpreted"}}));

        watch.alerts->answers = {true};
        watch.runner.runSystem("forcequit:org.example.Interpreted");
        EXPECT_TRUE(waitUntil([&] { return !pidfd::running(held); }, testing::waitLimit))
            << "the program was not ended";
        EXPECT_TRUE(waitUntil([&] { return !watch.running->stillRunning("org.example.Interpreted"); },
                            testing::waitLimit));
        while (!watch.scheduler->pending.empty())
            watch.scheduler->fireNext();
        if (c.stranger) {
            EXPECT_TRUE(pidfd::running(stranger)) << "the stranger that got the number was signalled";
        } else {
            EXPECT_TRUE(watch.toast->shown.empty());
        }
    }
}

// A program that a supervisor starts again at once after force quit shows its window again once
// it has started, seconds later: the watch after the force quit sees it and says so, and leaves
// the new program alone. The supervisor here is the test: once the killed program has ended, it
// starts it again, and the window shows when the checks' clock reaches 6.5 s.
TEST_F(RunningApplicationsX11Test, ForceQuitSaysSoWhenASupervisorStartsTheProgramAgain) {
    ASSERT_TRUE(desktop.ok());
    ForceQuitWatch watch(base);
    const auto& running = watch.running;
    const auto& toast = watch.toast;
    const auto& scheduler = watch.scheduler;

    const QStringList arguments{QStringLiteral("a picture"), QStringLiteral("--window-class=Imdisplay")};
    auto program = std::make_unique<testing::ClipboardOwnerProcess>(arguments);
    ASSERT_TRUE(program->ready());
    desktop.listClients({program->window()});
    watch.alerts->answers = {true};
    watch.runner.runSystem("forcequit:org.example.Display");
    ASSERT_TRUE(program->ends(testing::waitLimitMs)) << "the program kept running";
    EXPECT_EQ(program->exitStatus(), QProcess::CrashExit);
    desktop.sync();

    std::unique_ptr<testing::ClipboardOwnerProcess> again;
    std::chrono::milliseconds clock(0);
    while (!scheduler->pending.empty()) {
        clock += scheduler->pending.front().delay;
        if (!again && clock >= std::chrono::milliseconds(6500)) {
            again = std::make_unique<testing::ClipboardOwnerProcess>(arguments);
            ASSERT_TRUE(again->ready());
            desktop.listClients({again->window()});
        }
        EXPECT_TRUE(toast->shown.empty()) << "said before the window was back, at " << clock.count() << " ms";
        scheduler->fireNext();
    }
    EXPECT_EQ(clock, std::chrono::milliseconds(6500));
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{{"Image Display is running again",
                                                               "It was started again after Force Quit.", true,
                                                               fakes::Toast::Detail::sentence}}));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->ends(500)) << "the program started again was ended";
    EXPECT_TRUE(running->stillRunning("org.example.Display"));
}

// An X server in another pid namespace knows this program by another number than its own, and
// every number it gives names a process of that namespace, not of this one: nothing is
// signalled, the window's client is ended instead (the program ends on its own).
TEST_F(RunningApplicationsX11Test, ForceQuitSignalsNothingWhenTheServerKnowsThisProgramByAnotherNumber) {
    ASSERT_TRUE(desktop.ok());
    auto running = applications("/proc", static_cast<long>(::getpid()) + 1);
    testing::ClipboardOwnerProcess program(
        {QStringLiteral("a picture"), QStringLiteral("--window-class=Imdisplay")});
    ASSERT_TRUE(program.ready());
    desktop.listClients({program.window()});
    ASSERT_EQ(running.all(), (std::vector<RunningApp>{{"Image Display", "org.example.Display"}}));

    running.forceQuit("org.example.Display");
    ASSERT_TRUE(program.ends(testing::waitLimitMs)) << "the program kept running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "its process was signalled";
}

} // namespace
} // namespace tarvello
