/*
 * Works out where the home Trash is from a list of environment entries, and tells separately
 * whether a given Trash folder holds anything. Nothing is kept between calls, and no folder is
 * created or changed.
 */
#include "Platform/Linux/HomeTrash.h"

#include "Support/Paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace tarvello::HomeTrash {
namespace {

std::optional<std::string> variable(const std::vector<std::string>& environment, const std::string& name) {
    // The "=" keeps HOME from matching an entry such as HOMEPAGE=x; the first match wins.
    const std::string prefix = name + "=";
    for (const auto& entry : environment)
        if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
    return std::nullopt;
}

bool isAbsolute(const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
}

bool holdsEntries(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return errno != ENOENT;
    bool found = false;
    // `readdir` returns null both at the end and on an error; only errno, cleared first, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        found = true;
        break;
    }
    if (!found && errno != 0) found = true; // a reading error: not shown to be empty
    ::closedir(directory);
    return found;
}

} // namespace

std::optional<std::string> folder(const std::vector<std::string>& environment) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (const auto data = variable(environment, "XDG_DATA_HOME"); isAbsolute(data))
        return paths::join(*data, "Trash");
    if (const auto home = variable(environment, "HOME"); isAbsolute(home))
        return paths::join(paths::join(*home, ".local/share"), "Trash");
    return std::nullopt;
}

// A record left in "info" without its item is enough to count.
bool holdsItems(const std::string& trash) {
    return holdsEntries(paths::join(trash, "files")) || holdsEntries(paths::join(trash, "info"));
}

} // namespace tarvello::HomeTrash
