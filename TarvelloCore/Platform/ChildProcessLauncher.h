#pragma once
// Runs one external program to completion under a time limit and collects what it
// printed. The program is started directly (never through a shell) in a process
// group of its own, with standard input from the null device (or a file it is handed) and
// exactly the environment it is given. A child still running at its limit is asked to stop
// (SIGTERM to its whole group and to every process it started that left the group),
// then killed (SIGKILL to all of them); whatever is left of them after such a stop is
// killed as well.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class ChildProcessLauncher {
  public:
    struct Request {
        std::string tool;                     // path of the executable, never looked up in PATH
        std::vector<std::string> arguments;   // passed unchanged after the tool itself (argv[0])
        std::vector<std::string> environment; // "NAME=value" entries: the child's whole environment
        std::string workingFolder;            // the child's working folder
        double timeLimit = 60;                // seconds until the first stop request
        double stopWait = 2;                  // seconds to wait after each stop signal
        double drainWait = 2;                 // seconds to wait for the output after the child ended
        std::size_t keepBytes = 65536; // bytes kept of each output stream; the rest is read and dropped
        // Once keepBytes of standard output have arrived the child is asked to stop as at
        // its time limit (without counting as timed out): for a reader that wants only
        // the first bytes of a long output.
        bool stopWhenOutputFull = false;
        // Asked at least every 50 ms while the child runs; once it answers true the child
        // is stopped as at its time limit (without counting as timed out): for a caller
        // that gives up on the run, such as a program on its way out.
        std::function<bool()> stopRequested;
        // For a child that says when its own start-up is over (see `startedDescriptor`):
        // `timeLimit` then counts from that moment, so a slow start on a busy machine does
        // not eat into the time of the work. A child that has not said so within this many
        // seconds is stopped as at its time limit, with `startOverran` set. None: the time
        // limit counts from the start, and the child is told nothing.
        std::optional<double> startLimit;
        // For a program that is started rather than run to its end (an application): it gets
        // a session of its own, and at `timeLimit` it is left running instead of stopped, with
        // `leftRunning` set. What it writes from then on is read and dropped, and it is
        // reaped once it ends.
        bool leaveRunningAtLimit = false;
        // A descriptor of a file already opened for reading (fileio::openRegularFile) that the
        // child gets as its standard input instead of the null device: for a tool that is to
        // read the very file that was looked at, which it names "/dev/stdin", never by a path
        // that may name something else by then. It stays the caller's to close.
        int standardInput = -1;
        // Called once the child was started, on the thread that runs it, with its process
        // number, which names that child until this returns (it is not collected before).
        std::function<void(long pid)> started;
    };

    // With a `startLimit`, the child finds the write end of a pipe on this descriptor; it
    // counts as started once it writes to it or closes it (ending counts too).
    static constexpr int startedDescriptor = 3;

    struct Result {
        // exit code, or the number of the signal that ended it; -1: not started or left running
        int status = -1;
        std::string standardOutput;             // raw bytes, at most keepBytes
        std::string standardError;              // raw bytes, at most keepBytes
        bool timedOut = false;                  // still running at the time limit
        bool startOverran = false;              // had not said it was started within `startLimit`
        std::optional<std::string> launchError; // why it could not start; absent when it started
        bool leftRunning = false; // still running at its limit and left so (`leaveRunningAtLimit`)

        friend bool operator==(const Result&, const Result&) = default;
    };

    virtual ~ChildProcessLauncher() = default;

    // Blocks the calling thread for the whole run.
    virtual Result run(const Request& request) = 0;

    // The launcher of the system the program runs on.
    static ChildProcessLauncher& system();
    // The system's launcher for user scripts: where the user's service manager can, each
    // run has a scope of its own, so stopping it at its limit ends everything it started.
    static ChildProcessLauncher& scripts();

    // The program's whole environment with LC_ALL set to "C" (added or replaced),
    // so that tools write their output in a known form.
    static std::vector<std::string> cLocaleEnvironment();
    // The same rule applied to a given environment ("NAME=value" entries).
    static std::vector<std::string> cLocaleEnvironment(std::vector<std::string> environment);
};

} // namespace tarvello
