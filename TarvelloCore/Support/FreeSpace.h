#pragma once
// How much room is left on a file system.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello::freespace {

// The bytes an unprivileged writer may still write on the file system that holds `path`;
// nothing when it cannot be told.
std::optional<std::uint64_t> freeBytes(const std::string& path);

} // namespace tarvello::freespace
