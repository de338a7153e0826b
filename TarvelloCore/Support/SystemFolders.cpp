/*
 * Tries three fixed folders in turn and returns a copy of the first that is the path or contains
 * it.
 */
#include "Support/SystemFolders.h"

#include "Support/Paths.h"

#include <array>

namespace tarvello::systemFolders {

std::optional<std::string> holding(std::string_view path) {
    static constexpr std::array<std::string_view, 3> folders{"/proc", "/sys", "/dev"};
    for (std::string_view folder : folders)
        if (paths::isSameOrUnder(path, folder)) return std::string(folder);
    return std::nullopt;
}

} // namespace tarvello::systemFolders
