/*
 * Turns an environment snapshot and a folder name into the path of a private data folder.
 * primary() and fallback() each vet the name and the base path first, then create or tighten the
 * folder, and give nullopt on failure; resolve() tries them in that order. places() follows the
 * same path rules for callers that only need the candidates.
 */
#include "Support/DataFolder.h"

#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::datafolder {

namespace {

std::optional<std::string> absolute(const std::optional<std::string>& value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return paths::standardize(*value);
}

// The name must be a single path component: ".." or "a/b" would put the folder somewhere other
// than directly under the base.
bool validName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

} // namespace

Environment currentEnvironment() {
    Environment environment;
    environment.home = paths::homeFolder();
    environment.xdgDataHome = environmentValue("XDG_DATA_HOME");
    environment.xdgRuntimeDir = environmentValue("XDG_RUNTIME_DIR");
    environment.uid = getuid();
    return environment;
}

std::optional<std::string> primary(const Environment& environment, std::string_view name) {
    if (!validName(name)) return std::nullopt;
    std::optional<std::string> base = absolute(environment.xdgDataHome);
    if (!base) {
        std::optional<std::string> home = absolute(environment.home);
        // With a home of "/" the folder would land in /.local/share, so that counts as having no
        // home.
        if (!home || *home == "/") return std::nullopt;
        base = paths::join(*home, ".local/share");
    }
    std::string folder = paths::join(*base, name);
    // An existing folder left open to others (by hand, or by an older version) is tightened.
    if (fileio::createPrivateFolder(folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> fallback(const Environment& environment, std::string_view name) {
    if (!validName(name)) return std::nullopt;
    std::optional<std::string> base = absolute(environment.xdgRuntimeDir);
    // The runtime folder must already exist; only the last component is created below, never its
    // parents.
    if (!base || *base == "/" || !fileio::isDirectory(*base)) return std::nullopt;
    std::string folder = paths::join(*base, name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    // Someone else may have put something there first: trust only our own private folder.
    struct stat info {};
    // lstat reports a symbolic link as a link, so S_ISDIR rejects one even when it points to a
    // folder.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != environment.uid) {
        return std::nullopt;
    }
    // The mask 07777 also covers the setuid, setgid and sticky bits, so 0755 and 01700 are both
    // reset to 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

std::vector<std::string> places(const Environment& environment, std::string_view name) {
    std::vector<std::string> found;
    if (!validName(name)) return found;
    if (std::optional<std::string> base = absolute(environment.xdgDataHome)) {
        found.push_back(paths::join(*base, name));
    } else if (std::optional<std::string> home = absolute(environment.home); home && *home != "/") {
        found.push_back(paths::join(paths::join(*home, ".local/share"), name));
    }
    // Unlike fallback(), this does not ask whether the runtime folder exists, so the path listed
    // may have no parent yet.
    if (std::optional<std::string> base = absolute(environment.xdgRuntimeDir); base && *base != "/")
        found.push_back(paths::join(*base, name));
    return found;
}

std::optional<std::string> resolve(const Environment& environment, std::string_view name) {
    if (std::optional<std::string> folder = primary(environment, name)) return folder;
    return fallback(environment, name);
}

} // namespace tarvello::datafolder
