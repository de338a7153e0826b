/*
 * Cuts, joins and compares paths as plain text without resolving them on disk; only the user's
 * folders are looked up, in the environment and, for the home folder, the password database. The
 * range bounds and the tests for lying under a folder compare bytes, so they expect the form
 * standardize gives: the folder "/a/" would start its range at "/a//". XDG values pass through
 * standardize, while a HOME value is returned as it was set.
 */
#include "Support/Paths.h"

#include "Support/Text.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tarvello::paths {

namespace {

// A variable set to nothing counts as unset, so a caller may look at the first character of the
// result without a check.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The XDG rule: a relative path in these variables is invalid and ignored.
std::optional<std::string> absoluteEnvironment(const char* name) {
    std::optional<std::string> value = environment(name);
    if (!value || value->front() != '/') return std::nullopt;
    return standardize(*value);
}

} // namespace

std::string standardize(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // A ".." takes back the last real name, but not another "..": "../../a/../b" keeps
            // both leading ones, drops "a" and ends as "../../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);  // a relative path keeps its leading ".."
            }
        } else {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    if (absolute) out = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    // Only a relative path whose parts cancel out gets here empty, as an absolute one holds at
    // least its slash.
    if (out.empty()) out = ".";
    return out;
}

std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are gone by now, so "//" gives "/" as well, and "/a/b/" goes on to give
    // "b".
    if (path == "/") return "/";
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    // A bare name gives the empty text, not ".", and join takes an empty folder as none. The root
    // is its own parent, so a loop that climbs upwards must stop there.
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string join(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    std::string out(folder);
    // The joint gets a single slash: "/" with "a" gives "/a", and "/a" with "/b" gives "/a/b", so
    // a name that starts with a slash does not replace the folder.
    if (out.back() != '/') out.push_back('/');
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    out.append(name);
    return out;
}

std::string extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

std::string lowercasedExtension(std::string_view name) { return text::lower(extension(name)); }

std::string deletingExtension(std::string_view name) {
    std::string ext = extension(name);
    if (ext.empty()) return std::string(name);
    // The extra one is the dot: "a.tar.gz" loses 2 + 1 of its 8 characters and leaves "a.tar".
    return std::string(name.substr(0, name.size() - ext.size() - 1));
}

std::string expandTilde(std::string_view path, std::string_view home) {
    if (path == "~") return std::string(home);
    // Only the user's own home is expanded; "~name/x" comes back as it is.
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/') return join(home, path.substr(2));
    return std::string(path);
}

std::string abbreviateHome(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // With the root as home, every absolute path would count as lying in it, so nothing is
    // shortened.
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    // The slash after the home text is required: with the home "/home/me", the path "/home/men/x"
    // stays whole.
    if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

// The root folder "/" is treated as the empty prefix, so its range is ["/", "0").
std::string rangeStart(std::string_view folder) {
    if (folder == "/") folder = {};
    return std::string(folder) + "/";
}

std::string rangeEnd(std::string_view folder) {
    if (folder == "/") folder = {};
    return std::string(folder) + "0";
}

bool isStrictlyUnder(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // The path must be longer by at least two, a slash and one more character, so "/a/" is not
    // under "/a". The length test comes first and also keeps the index within the path.
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

bool isSameOrUnder(std::string_view path, std::string_view folder) {
    return path == folder || isStrictlyUnder(path, folder);
}

std::string homeFolder() {
    if (std::optional<std::string> home = environment("HOME")) return *home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, and the fixed size is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry is reported by a null result although the call returns 0, so both
    // are tested. The folder's text lies in the buffer and is copied into the returned string
    // before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/";
}

std::string xdgDataHome() {
    if (std::optional<std::string> value = absoluteEnvironment("XDG_DATA_HOME")) return *value;
    return join(homeFolder(), ".local/share");
}

std::string xdgConfigHome() {
    if (std::optional<std::string> value = absoluteEnvironment("XDG_CONFIG_HOME")) return *value;
    return join(homeFolder(), ".config");
}

std::optional<std::string> xdgRuntimeDir() { return absoluteEnvironment("XDG_RUNTIME_DIR"); }

} // namespace tarvello::paths
