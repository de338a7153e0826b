#include "Platform/Linux/LinuxChildProcessLauncher.h"

#include "Localization/Localization.h"
#include "Platform/Linux/ChildReaper.h"
#include "Platform/Linux/Descendants.h"
#include "Platform/Linux/Pidfd.h"
#include "Platform/Linux/ProgramInterpreter.h"
#include "Platform/Linux/UserScopeLauncher.h"
#include "Support/RandomSource.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvello {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Deadline = std::optional<SteadyClock::time_point>; // none: no limit

constexpr std::size_t readChunk = 65536;
// Without a pidfd the end of the child is only seen by asking; this is how often.
constexpr int exitCheckMilliseconds = 20;
// How often a caller's stop request is looked at while the child runs.
constexpr int stopCheckMilliseconds = 50;

std::string errorText(int code) {
    char buffer[256];
    // The GNU form returns a pointer to the message, which need not be `buffer`.
    return std::string(strerror_r(code, buffer, sizeof buffer));
}

// A path in a reason shown to the user, on one line: a name may hold a line break.
std::string named(const std::string& path) {
    return text::shownOnOneLine(path);
}

// Why the tool could not start. A script or program whose interpreter is missing is refused
// as if it were missing itself (ENOENT), though it is there: then the interpreter is named.
std::string startFailure(const ChildProcessLauncher::Request& request, int code) {
    if (code == ENOENT)
        if (const auto interpreter = ProgramInterpreter::missing(request.tool, request.workingFolder))
            // Translators: Why a program could not start; the arguments are the program's path and the
            // path of the interpreter it names (such as /bin/sh, or the loader of a compiled program).
            // The interpreter's name ends at its line's end; a carriage return before it is named,
            // for the toast to show where the script's Windows line ends are.
            return l10n::trf("%@ could not be started: its interpreter %@ is missing.",
                             {named(request.tool), *interpreter});
    return named(request.tool) + ": " + errorText(code);
}

Deadline deadlineAfter(double seconds) {
    const auto now = SteadyClock::now();
    if (std::isnan(seconds) || seconds <= 0) return now;
    if (seconds > 1e9) return std::nullopt; // far beyond any run: no limit
    return now + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

bool reached(const Deadline& deadline) {
    return deadline && SteadyClock::now() >= *deadline;
}

// Milliseconds poll may wait before the deadline (rounded up), -1 without one.
int pollWait(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = *deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// One output pipe of the child: its read end and the bytes kept so far.
struct Stream {
    int fd = -1;
    std::string kept;

    bool open() const { return fd >= 0; }

    // Reads what is there. Bytes beyond `keep` are read and dropped, so the child
    // never stalls on a full pipe. End of file or a read error closes the stream.
    void readAvailable(std::size_t keep, std::vector<char>& buffer) {
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                const std::size_t held = kept.size();
                if (held < keep)
                    kept.append(buffer.data(), std::min<std::size_t>(keep - held, std::size_t(n)));
                if (std::size_t(n) < buffer.size()) return;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            closeQuietly(fd); // end of file, or a pipe that can no longer be read
            return;
        }
    }
};

// Waits for input on the open streams (and the pidfd and the start pipe when given) until
// the deadline; reads what arrived. Returns true when the pidfd reported the child's end.
// The start pipe is closed (set to -1) once the child wrote to it or closed it.
bool pollOnce(Stream& out, Stream& err, int pidfd, int waitMs, std::size_t keep, std::vector<char>& buffer,
              int* startFd = nullptr) {
    pollfd fds[4];
    nfds_t count = 0;
    int outIndex = -1, errIndex = -1, pidIndex = -1, startIndex = -1;
    if (out.open()) {
        outIndex = int(count);
        fds[count++] = {out.fd, POLLIN, 0};
    }
    if (err.open()) {
        errIndex = int(count);
        fds[count++] = {err.fd, POLLIN, 0};
    }
    if (pidfd >= 0) {
        pidIndex = int(count);
        fds[count++] = {pidfd, POLLIN, 0};
    }
    if (startFd && *startFd >= 0) {
        startIndex = int(count);
        fds[count++] = {*startFd, POLLIN, 0};
    }
    const int ready = ::poll(fds, count, waitMs);
    if (ready < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(exitCheckMilliseconds));
        return false;
    }
    if (ready == 0) return false;
    constexpr short readable = POLLIN | POLLHUP | POLLERR | POLLNVAL;
    if (outIndex >= 0 && (fds[outIndex].revents & readable)) out.readAvailable(keep, buffer);
    if (errIndex >= 0 && (fds[errIndex].revents & readable)) err.readAvailable(keep, buffer);
    if (startIndex >= 0 && (fds[startIndex].revents & readable)) closeQuietly(*startFd);
    return pidIndex >= 0 && (fds[pidIndex].revents & readable);
}

// Whether the child has ended, without reaping it.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

// Signals the child's whole process group; the child alone if that fails.
void signalGroup(pid_t pid, int signal) {
    if (::kill(-pid, signal) != 0) ::kill(pid, signal);
}

// A process the child left behind may still hold a pipe open. Its output is read
// and dropped until it closes the pipe, so it is never stopped by a broken pipe.
void drainInBackground(std::vector<int> fds) {
    auto drain = [fds]() mutable {
        std::vector<char> buffer(readChunk);
        Stream a{fds.size() > 0 ? fds[0] : -1, {}};
        Stream b{fds.size() > 1 ? fds[1] : -1, {}};
        while (a.open() || b.open()) {
            pollOnce(a, b, -1, -1, 0, buffer);
        }
    };
    try {
        std::thread(std::move(drain)).detach();
    } catch (...) {
        for (int fd : fds)
            ::close(fd);
    }
}

// A child left running at its limit: what it writes is read and dropped until it closes its
// pipes, so it never stalls on a full pipe, and it is reaped once it ends, so it leaves no
// zombie. One thread per such child, for as long as it runs.
void watchUntilEnd(pid_t pid, int pidfd, int outFd, int errFd) {
    auto watch = [pid, pidfd, outFd, errFd]() mutable {
        std::vector<char> buffer(readChunk);
        Stream out{outFd, {}};
        Stream err{errFd, {}};
        bool reaped = false;
        while (!reaped || out.open() || err.open()) {
            const int waitMs = !reaped && pidfd < 0 ? exitCheckMilliseconds : -1;
            bool ended = pollOnce(out, err, reaped ? -1 : pidfd, waitMs, 0, buffer);
            if (!reaped && pidfd < 0) ended = hasEnded(pid);
            if (reaped || !ended) continue;
            int waitStatus = 0;
            while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
            ChildReaper::process().disown(pid);
            closeQuietly(pidfd);
            reaped = true;
        }
    };
    try {
        std::thread(std::move(watch)).detach();
    } catch (...) {
        // Without the thread its pipes close (a later write of its own fails) and the
        // program's reaper takes it once it ends.
        for (int fd : {pidfd, outFd, errFd})
            if (fd >= 0) ::close(fd);
        ChildReaper::process().disown(pid);
    }
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return -1;
}

std::vector<char*> cStrings(const std::string& first, const std::vector<std::string>& rest) {
    std::vector<char*> out;
    out.reserve(rest.size() + 2);
    if (!first.empty()) out.push_back(const_cast<char*>(first.c_str()));
    for (const auto& s : rest)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

ChildProcessLauncher::Result LinuxChildProcessLauncher::run(const Request& request) {
    Result result;

    // A working folder that is missing, or that this user may not enter, would make the start
    // fail with a message that seems to be about the tool; name the folder instead.
    if (!request.workingFolder.empty()) {
        struct stat info {};
        if (::stat(request.workingFolder.c_str(), &info) != 0) {
            result.launchError = named(request.workingFolder) + ": " + errorText(errno);
            return result;
        }
        if (!S_ISDIR(info.st_mode)) {
            result.launchError = named(request.workingFolder) + ": " + errorText(ENOTDIR);
            return result;
        }
        // With the rights the child has (the effective ones), not the real ones access() takes.
        if (::faccessat(AT_FDCWD, request.workingFolder.c_str(), X_OK, AT_EACCESS) != 0) {
            result.launchError = named(request.workingFolder) + ": " + errorText(errno);
            return result;
        }
    }

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int startPipe[2] = {-1, -1}; // the child says through it that its start-up is over
    const bool announces = request.startLimit.has_value();
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
        (announces && ::pipe2(startPipe, O_CLOEXEC) != 0)) {
        const int code = errno;
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &startPipe[0], &startPipe[1]})
            closeQuietly(*fd);
        result.launchError = errorText(code);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    if (request.standardInput >= 0)
        posix_spawn_file_actions_adddup2(&actions, request.standardInput, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // (A descriptor duplicated onto itself loses its close-on-exec mark all the same.)
    if (announces) posix_spawn_file_actions_adddup2(&actions, startPipe[1], startedDescriptor);
    // Nothing else of this program reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, announces ? startedDescriptor + 1 : STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Signals this program ignores or blocks (SIGPIPE, say) start at their defaults.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A group of its own, so a stop reaches everything the child started. A program that may
    // be left running (an application) gets a session of its own, which makes it the leader of
    // its group too: it outlives the program's terminal as an application started by the
    // desktop would.
    posix_spawnattr_setpgroup(&attributes, 0);
    const short ownGroup = request.leaveRunningAtLimit ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attributes, ownGroup | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv = cStrings(request.tool, request.arguments);
    std::vector<char*> envp = cStrings({}, request.environment);
    pid_t pid = -1;
    ChildReaper& reaper = ChildReaper::process();
    std::unique_lock spawning = reaper.spawning(); // so the reaper never takes this child's status
    const int spawned =
        ::posix_spawn(&pid, request.tool.c_str(), &actions, &attributes, argv.data(), envp.data());
    if (spawned == 0) reaper.own(pid);
    spawning.unlock();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // From now on only the child holds the write ends.
    closeQuietly(outPipe[1]);
    closeQuietly(errPipe[1]);
    closeQuietly(startPipe[1]);

    if (spawned != 0) {
        closeQuietly(outPipe[0]);
        closeQuietly(errPipe[0]);
        closeQuietly(startPipe[0]);
        result.launchError = startFailure(request, spawned);
        return result;
    }

    Stream out{outPipe[0], {}};
    Stream err{errPipe[0], {}};
    for (int fd : {out.fd, err.fd})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int pidfd = pidfd::open(pid); // without one, the end of the child is asked for
    std::vector<char> buffer(readChunk);
    // What the child started outside its group (setsid) is ended with it when it is stopped.
    Descendants descendants(pid, reaper.adopting() ? &reaper : nullptr);
    // Not reaped before this returns: the number is the child's.
    if (request.started) request.started(pid);

    enum class Phase { starting, running, askedToStop, killed };
    int startFd = startPipe[0];
    Phase phase = announces ? Phase::starting : Phase::running;
    Deadline deadline = deadlineAfter(announces ? *request.startLimit : request.timeLimit);
    bool ended = false;
    bool stoppedEarly = false; // asked to stop once its output was full
    while (!ended) {
        int waitMs = pollWait(deadline);
        if (pidfd < 0 && (waitMs < 0 || waitMs > exitCheckMilliseconds)) waitMs = exitCheckMilliseconds;
        if (request.stopRequested && (waitMs < 0 || waitMs > stopCheckMilliseconds))
            waitMs = stopCheckMilliseconds;
        ended = pollOnce(out, err, pidfd, waitMs, request.keepBytes, buffer, &startFd);
        if (pidfd < 0) ended = hasEnded(pid);
        if (phase == Phase::starting && startFd < 0) {
            // Started: the time of its work counts from now.
            phase = Phase::running;
            deadline = deadlineAfter(request.timeLimit);
        }
        const bool outputFull = request.stopWhenOutputFull && out.kept.size() >= request.keepBytes;
        if (!ended && (phase == Phase::starting || phase == Phase::running) &&
            (outputFull || (request.stopRequested && request.stopRequested()))) {
            stoppedEarly = true;
            // Those outside the group are found first: once the child has ended, its
            // children no longer lead back to it.
            descendants.signal(SIGTERM);
            signalGroup(pid, SIGTERM);
            deadline = deadlineAfter(request.stopWait);
            phase = Phase::askedToStop;
            continue;
        }
        if (ended || !reached(deadline)) continue;
        if (phase == Phase::running && request.leaveRunningAtLimit) {
            result.leftRunning = true;
            break;
        }
        switch (phase) {
        case Phase::starting:
        case Phase::running:
            if (phase == Phase::starting)
                result.startOverran = true;
            else
                result.timedOut = true;
            // Those outside the group are found first: once the child has ended, its
            // children no longer lead back to it.
            descendants.signal(SIGTERM);
            signalGroup(pid, SIGTERM);
            deadline = deadlineAfter(request.stopWait);
            phase = Phase::askedToStop;
            break;
        case Phase::askedToStop:
            descendants.kill(); // the group and every descendant
            deadline = deadlineAfter(request.stopWait);
            phase = Phase::killed;
            break;
        case Phase::killed:
            deadline = std::nullopt; // it ends once the kernel has carried out the kill
            break;
        }
    }
    closeQuietly(startFd);
    if (result.leftRunning) {
        result.standardOutput = std::move(out.kept);
        result.standardError = std::move(err.kept);
        watchUntilEnd(pid, pidfd, out.fd, err.fd);
        return result;
    }
    closeQuietly(pidfd);

    // A stopped child must not leave its own children running, in its group or out of
    // it. The child is not reaped yet, so its group number cannot have been given to
    // anyone else.
    if (result.timedOut || result.startOverran || stoppedEarly) descendants.kill();

    // Whatever is still in the pipes, until both close or the wait ends.
    const Deadline drainDeadline = deadlineAfter(request.drainWait);
    while ((out.open() || err.open()) && !reached(drainDeadline))
        pollOnce(out, err, -1, pollWait(drainDeadline), request.keepBytes, buffer);
    std::vector<int> leftOpen;
    for (Stream* s : {&out, &err})
        if (s->open()) leftOpen.push_back(s->fd);
    if (!leftOpen.empty()) drainInBackground(std::move(leftOpen));

    int waitStatus = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &waitStatus, 0);
    } while (reaped < 0 && errno == EINTR);
    result.status = reaped == pid ? statusOf(waitStatus) : -1;
    reaper.disown(pid);
    // Descendants that outlived the child are the program's children now (it adopts
    // orphans): once they have ended they are reaped here rather than left as zombies.
    if (reaper.adopting() && !descendants.known().empty()) {
        descendants.awaitEnd(request.stopWait);
        reaper.reapOrphans();
    }
    result.standardOutput = std::move(out.kept);
    result.standardError = std::move(err.kept);
    return result;
}

ChildProcessLauncher& ChildProcessLauncher::system() {
    static LinuxChildProcessLauncher launcher;
    return launcher;
}

ChildProcessLauncher& ChildProcessLauncher::scripts() {
    static UserScopeLauncher launcher(system(), std::make_shared<SystemRandomSource>());
    return launcher;
}

std::vector<std::string> ChildProcessLauncher::cLocaleEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        environment.emplace_back(*e);
    return cLocaleEnvironment(std::move(environment));
}

std::vector<std::string> ChildProcessLauncher::cLocaleEnvironment(std::vector<std::string> environment) {
    bool replaced = false;
    for (auto it = environment.begin(); it != environment.end();) {
        if (it->rfind("LC_ALL=", 0) == 0) {
            if (replaced) {
                it = environment.erase(it); // a second entry of the same name would be ambiguous
                continue;
            }
            *it = "LC_ALL=C";
            replaced = true;
        }
        ++it;
    }
    if (!replaced) environment.emplace_back("LC_ALL=C");
    return environment;
}

} // namespace tarvello
