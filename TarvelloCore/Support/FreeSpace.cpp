/*
 * Multiplies the blocks statvfs reports as open to unprivileged users by the fragment size,
 * widening to 64 bits first.
 */
#include "Support/FreeSpace.h"

#include <sys/statvfs.h>

namespace tarvello::freespace {

std::optional<std::uint64_t> freeBytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

} // namespace tarvello::freespace
