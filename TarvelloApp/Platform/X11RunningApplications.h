#pragma once
// Running applications on X11: the windows the window manager lists in _NET_CLIENT_LIST, each
// matched to its ".desktop" entry by the desktop-file id of its process (_NET_WM_PID) or by its
// WM_CLASS (DesktopApplications), and named by it; a window of no entry the menus show is
// named by its class and is no regular application. One instance per process. Quitting sends
// _NET_CLOSE_WINDOW for each of its windows, as a window's close button would. Force quitting
// sends SIGKILL to the process a window names (_NET_WM_PID, on this machine only) only when
// the X server confirms that process is the window's client (X11ClientProcess): the number is
// the client's claim and may name any process of the user. The server keeps that number after
// the process that connected has ended (a program that went to the background, leaving a
// child with the connection), and the number may since name any other process; so the process
// is held by a pidfd and signalled only while it still runs and is proven to be the window's
// own. It started no later than the window was first seen (a process that got the number after
// that started later), and it runs the application (against a number taken before that by a
// process running anything else): its desktop id is the entry's, or its executable is the
// program the entry starts (through `env` or a shell's "exec" as well, StartedProgram) with the
// arguments the entry gives it, or it is (or descends from) a process this program started for
// the entry (LaunchedPrograms). An interpreter such as "python3" or "sh" is told by the script
// or command that follows it, never by its name alone: an entry that gives it none ("python3
// %F") proves nothing by a command line, only by the desktop id or by descent. Any other window, one that
// names no process, another machine's, one whose claim the server does not confirm or whose
// process is not proven, has its X client's connection closed by the server (KillClient),
// which ends a program such as ImageMagick's display as surely. A window that stays after that
// still runs; so does the process a window named (the one the server confirms, started before
// the window was first seen) while it has not ended: it is held from the force quit on, for
// processesLeft, whether it was killed or only its window's client was ended (a stopped
// program, one started by a wrapper, stays).
// Never the program itself.

#include "Platform/Linux/DesktopApplications.h"
#include "Platform/RunningApplications.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct xcb_connection_t;

namespace tarvello {

class LaunchedPrograms;

class X11RunningApplications final : public RunningApplications {
  public:
    // Nothing when the application does not run on an X11 display.
    static std::unique_ptr<X11RunningApplications>
    create(std::shared_ptr<LaunchedPrograms> launched = nullptr);
    // `applications` are the installed ones; `procRoot` is "/proc" except in tests.
    // `ownProcess` is this program's process number, 0 for its own (tests give another, as
    // the number an X server in another process namespace would know it by). `currentTick` is
    // the clock process start times are counted on (ProcessState::currentTick when empty).
    // `launched` (may be null) holds what this program started for desktop entries.
    X11RunningApplications(xcb_connection_t* connection,
                           DesktopApplications applications = DesktopApplications::fromEnvironment(),
                           std::string procRoot = "/proc", long ownProcess = 0,
                           std::function<std::uint64_t()> currentTick = {},
                           std::shared_ptr<LaunchedPrograms> launched = nullptr);
    ~X11RunningApplications() override;
    X11RunningApplications(const X11RunningApplications&) = delete;
    X11RunningApplications& operator=(const X11RunningApplications&) = delete;

    // The regular applications (those with a shown ".desktop" entry), never the program itself.
    std::vector<RunningApp> all() override;
    std::vector<RunningApp> instances(const std::string& identifier) override;
    void quit(const std::string& identifier) override;
    void forceQuit(const std::string& identifier) override;
    void endWindows(const std::string& identifier) override;
    bool stillRunning(const std::string& identifier) override;
    std::vector<LeftProcess> processesLeft(const std::string& identifier) override;
    void stopWatching(const std::string& identifier) override;

  private:
    struct Window;
    struct Held;
    std::vector<Window> windows();
    bool isOwnWindow(const Window& window) const;
    // The process the window names (_NET_WM_PID, on this machine) when the X server confirms
    // that it is the window's client's; 0 otherwise.
    long confirmedProcess(const Window& window) const;
    // Whether the process runs the application `identifier`: its desktop id is the
    // application's, it descends from what this program started for the entry, or it runs the
    // entry's program with the entry's arguments.
    bool runsApplication(long pid, const std::string& identifier);
    // The process `pid` a window names held in `held` (found there, or added): only when it
    // can be held, still runs and started no later than `windowSeen` (the tick the window was
    // first seen in), so that it is the window's own: its place in `held`. Nothing otherwise.
    std::optional<std::size_t> hold(std::vector<Held>& held, long pid, std::uint64_t windowSeen);
    // Sends SIGKILL to the held process when it still runs and is proven to run the application.
    bool killApplication(const Held& process, const std::string& identifier);
    void endClient(std::uint32_t window);

    xcb_connection_t* connection_;
    DesktopApplications applications_;
    std::string procRoot_;
    long ownProcess_;
    std::function<std::uint64_t()> currentTick_;
    std::shared_ptr<LaunchedPrograms> launched_;
    // The tick each window of the client list (by its id and the process it names) was first
    // seen in, for as long as it is listed.
    std::map<std::pair<std::uint32_t, long>, std::uint64_t> firstSeen_;
    // The processes the windows of each identifier's last force quit named, held.
    std::map<std::string, std::vector<Held>> watched_;
};

} // namespace tarvello
