#include "Platform/Linux/HelperLimits.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvello::platform {

void bindToParent(int cpuSeconds) {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that went before the request was made is not signalled for: the process
    // has been handed to another parent already.
    if (::getppid() != parent || parent == 1) ::_exit(1);
    rlimit cpu{};
    cpu.rlim_cur = static_cast<rlim_t>(cpuSeconds);
    cpu.rlim_max = static_cast<rlim_t>(cpuSeconds) + 1; // SIGXCPU first, then SIGKILL
    ::setrlimit(RLIMIT_CPU, &cpu);
}

} // namespace tarvello::platform
