#pragma once
// The applications running on the desktop, by identifier (desktop-file id or window class),
// and how to end them: a polite request to close every window (the application may still ask
// to save), or ending them at once, and whether they are still running after that: their
// windows, and the processes those named.

#include "Actions/RunningApp.h"

#include <string>
#include <vector>

namespace tarvello {

class RunningApplications {
  public:
    virtual ~RunningApplications() = default;

    // Every running application with a window, one entry per process, in the desktop's order.
    virtual std::vector<RunningApp> all() = 0;
    // Every running instance with that identifier, in the desktop's order; `name` may be empty.
    virtual std::vector<RunningApp> instances(const std::string& identifier) = 0;
    // Asks each window of the instances with that identifier to close.
    virtual void quit(const std::string& identifier) = 0;
    // Ends the instances with that identifier at once: their processes, where the windowing
    // system confirms the process a window names, else the windowing client behind it.
    virtual void forceQuit(const std::string& identifier) = 0;
    // Ends the windowing client behind each window of the instances with that identifier that
    // is still there: after a force quit, a window that outlived the process ended (a child it
    // started holds the window).
    virtual void endWindows(const std::string& identifier) = 0;
    // True while an instance with that identifier still runs: a window of it is still there.
    virtual bool stillRunning(const std::string& identifier) = 0;

    // A process that the windows of a force quit named and that still runs: the program it
    // runs and its number.
    struct LeftProcess {
        std::string program;
        long pid = 0;
        friend bool operator==(const LeftProcess&, const LeftProcess&) = default;
    };
    // The processes the windows of the last force quit of that identifier named (held since,
    // never by their numbers) that still run, whether they were signalled or only their windows
    // were ended: a program whose window went may go on running (stopped, or spinning without
    // its connection). Those that ended are let go.
    virtual std::vector<LeftProcess> processesLeft(const std::string& identifier) = 0;
    // Lets go of the processes held for that identifier: the watch after its force quit is over.
    virtual void stopWatching(const std::string& identifier) = 0;
};

} // namespace tarvello
