#pragma once
// A process held by a pidfd (Linux 5.3 and later): the descriptor names that very process for as
// long as it is open, so a signal sent through it never reaches another process that got its
// number after it ended. Called through syscall(): the C library's wrappers are newer than some
// systems this runs on. Where the kernel has no pidfds nothing is held, and a process that is
// not held is never signalled.

#include <sys/types.h>

namespace tarvello::pidfd {

// A descriptor for the process `pid` (close-on-exec); -1 when it has ended and was collected,
// or the kernel has no pidfds.
int open(pid_t pid);
// Whether the held process has not ended yet (a zombie has ended): while it has not, its number
// and its /proc entry are its own.
bool running(int pidfd);
// Sends `signal` to the held process; false when there is none or it could not be sent.
bool send(int pidfd, int signal);

} // namespace tarvello::pidfd
