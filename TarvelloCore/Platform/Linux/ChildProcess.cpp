/*
 * Runs a program with its standard output on a pipe and tracks it until its exit status is
 * collected. start() makes the pipe and the child; readOutput() then drains the pipe, and wait()
 * or the destructor collects the child. collected_, guarded by mutex_, tells whether pid_ still
 * names the child, so isRunning() and terminate() leave the number alone once it may belong to
 * another process.
 */
#include "Platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvello {

std::vector<std::string> ChildProcess::cLocaleEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        environment.emplace_back(*e);
    return cLocaleEnvironment(std::move(environment));
}

std::vector<std::string> ChildProcess::cLocaleEnvironment(std::vector<std::string> environment) {
    // The first LC_ALL is rewritten in place and later ones dropped: "LC_ALL=de_DE", "A=1",
    // "LC_ALL=fr" becomes "LC_ALL=C", "A=1".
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

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& executable,
                                                  const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment) {
    // posix_spawn does not search PATH, so a relative path would depend on the current directory.
    if (executable.empty() || executable[0] != '/') return nullptr;
    int pipeFds[2];
    // Close-on-exec keeps both ends out of programs started by other threads; a write end held
    // there would delay the end of output. The copy made as descriptor 1 below stays open in the
    // child.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child would otherwise inherit the calling thread's blocked signals, and a blocked
    // SIGTERM would leave terminate() without effect.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Signals this program ignores stay ignored across exec; the child gets the defaults back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int status = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (status != 0) {
        ::close(pipeFds[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipeFds[0]));
}

ChildProcess::~ChildProcess() {
    // SIGTERM only asks, and wait() has no time limit, so destruction lasts until the child has
    // ended.
    if (isRunning()) terminate();
    wait();
    if (output_ >= 0) ::close(output_);
}

long ChildProcess::readOutput(char* buffer, std::size_t size) {
    for (;;) {
        // Returns 0 at the end of output, once no process holds the write end, and a negative
        // number on failure.
        ssize_t n = ::read(output_, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool ChildProcess::isRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (collected_) return false;
    siginfo_t info{};
    // WNOWAIT leaves the status for wait() to collect. With WNOHANG a child still running gives
    // success and leaves si_pid at 0.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void ChildProcess::terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Until it is collected the child's id cannot be reused, so the signal reaches it or a zombie.
    if (!collected_) ::kill(pid_, SIGTERM);
}

void ChildProcess::wait() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (collected_) return;
    }
    // Wait without collecting, so that terminate() stays safe meanwhile.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Two threads may both have waited without the lock; the second must not reap an id that is
    // already released.
    if (collected_) return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    collected_ = true;
}

} // namespace tarvello
