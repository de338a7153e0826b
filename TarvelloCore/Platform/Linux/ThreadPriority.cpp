#include "Platform/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvello {

void applyThreadPriority(QueuePriority priority) {
    int nice = 0;
    switch (priority) {
    case QueuePriority::userInitiated:
    case QueuePriority::defaultPriority:
        return;
    case QueuePriority::utility:
        nice = 5;
        break;
    case QueuePriority::background:
        nice = 10;
        break;
    }
    // On Linux the nice value belongs to the thread, addressed by its thread id.
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0 || current >= nice) return;
    ::setpriority(PRIO_PROCESS, tid, nice);
}

} // namespace tarvello
