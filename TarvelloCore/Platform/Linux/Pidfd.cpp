/*
 * Wraps the pidfd system calls; where the build has no numbers for them, open gives -1 and send
 * gives false.
 */
#include "Platform/Linux/Pidfd.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvello::pidfd {

int open(pid_t pid) {
#ifdef SYS_pidfd_open
    if (pid <= 0) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool running(int pidfd) {
    if (pidfd < 0) return false;
    // A pidfd becomes readable when its process ends.
    pollfd ended{pidfd, POLLIN, 0};
    // With a zero timeout poll returns at once: 0 means not ended, while an error counts as not
    // running.
    return ::poll(&ended, 1, 0) == 0;
}

bool send(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidfd < 0) return false;
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
#else
    (void)pidfd;
    (void)signal;
    return false;
#endif
}

} // namespace tarvello::pidfd
