/*
 * Opens the mount table, trying the thread's own entry before the process's, and reads it whole
 * from a descriptor that stays open.
 */
#include "Platform/Linux/MountTable.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvello::mountTable {

int open() {
    for (const char* path : {"/proc/thread-self/mountinfo", "/proc/self/mountinfo"}) {
        int fd;
        do {
            fd = ::open(path, O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return fd;
    }
    return -1;
}

std::string readAll(int fd) {
    std::string text;
    // Rewinding lets one descriptor serve many reads; a second call would otherwise begin where
    // the last one ended.
    if (::lseek(fd, 0, SEEK_SET) < 0) return text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace tarvello::mountTable
