/*
 * Reads the kernel's link to the running program and gives the folder part of that path.
 */
#include "Platform/Linux/ExecutableFolder.h"

#include "Support/Paths.h"

#include <climits>
#include <unistd.h>

namespace tarvello::platform {

std::optional<std::string> executableFolder() {
    char buffer[PATH_MAX];
    // `readlink` adds no terminator, so the returned length is what bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return std::nullopt;
    const std::string path(buffer, static_cast<std::size_t>(length));
    if (path.front() != '/') return std::nullopt;
    return paths::parent(path);
}

} // namespace tarvello::platform
