#include "Platform/Linux/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvello::platform {

bool lowerCurrentThreadPriority(int steps) {
    if (steps <= 0) return true;
    // On Linux a nice value belongs to a thread, addressed by its thread id.
    const id_t thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, thread, std::min(current + steps, 19)) == 0;
}

void setCurrentThreadName(std::string_view name) {
    std::string shortName(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), shortName.c_str());
}

} // namespace tarvello::platform
