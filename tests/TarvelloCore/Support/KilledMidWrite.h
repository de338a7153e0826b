#pragma once
// A save ended by the system half-way, as a kill, a logout or a power loss ends it: `save`
// runs in a child process whose files may not grow past `bytes`, so the child is killed by
// SIGXFSZ in the middle of its first larger write, whatever it had made on disk by then left
// as it was. True when the child was killed so.

#include <csignal>
#include <cstddef>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvello::testing {

inline bool killedMidWrite(const std::function<void()>& save, std::size_t bytes = 4096) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::signal(SIGXFSZ, SIG_DFL);
        save();
        ::_exit(0); // the save ended whole: not what was asked for
    }
    if (child < 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

} // namespace tarvello::testing
