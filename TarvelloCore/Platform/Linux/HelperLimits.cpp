#include "Platform/Linux/HelperLimits.h"

#include "Platform/ChildProcessLauncher.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

void announceStarted() {
    const int descriptor = ChildProcessLauncher::startedDescriptor;
    struct stat info {};
    // Only a pipe: a descriptor of that number inherited from elsewhere is left alone.
    if (::fstat(descriptor, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    ::close(descriptor);
}

} // namespace tarvello::platform
