/*
 * Finds a process's desktop id from two files in its /proc entry, the environment first and the
 * cgroup list second. find reads each through readSmallFile and leaves the parsing to
 * fromDesktopFilePath and fromCgroupLine, which work on text alone. An environment that is
 * unreadable, too large, inherited or without a usable file name leads on to the cgroup lines,
 * where the first id found wins.
 */
#include "Platform/Linux/ProcessDesktopId.h"

#include "Support/FileIO.h"

#include <cctype>
#include <sstream>
#include <string_view>

namespace tarvello::ProcessDesktopId {
namespace {

constexpr std::size_t maxProcFile = 1 << 20; // an environment larger than this is not read

std::optional<std::string> readSmallFile(const std::string& path) {
    // One byte more than the limit is asked for, so a file of exactly 1048576 bytes is accepted
    // while a longer one shows itself and is refused, not used cut short.
    std::optional<std::string> text = fileio::readRegularFileStart(path, maxProcFile + 1);
    if (!text || text->size() > maxProcFile) return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> fromDesktopFilePath(const std::string& path) {
    const std::string_view suffix = ".desktop";
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A file named just ".desktop" is refused too, since its id would be empty.
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return std::nullopt;
    return name.substr(0, name.size() - suffix.size());
}

std::optional<std::string> fromCgroupLine(const std::string& line) {
    const std::string_view marker = "app-flatpak-";
    // The last marker counts, so of several nested scopes the innermost names the application.
    const auto start = line.rfind(marker);
    if (start == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(line).substr(start + marker.size());
    const auto slash = rest.find('/');
    if (slash != std::string_view::npos) rest = rest.substr(0, slash);
    if (!rest.ends_with(".scope")) return std::nullopt;
    rest.remove_suffix(std::string_view(".scope").size());
    // The scope ends in "-" and a number that tells instances apart.
    const auto dash = rest.rfind('-');
    // An id must stand before the last dash and a number after it: "-12" and "org.app-" are both
    // refused.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
    for (const char c : rest.substr(dash + 1))
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Only the last dash splits, so an id may hold dashes: "org.my-app-12345" gives "org.my-app".
    return std::string(rest.substr(0, dash));
}

std::optional<std::string> find(long pid, const std::string& procRoot) {
    if (pid <= 0) return std::nullopt;
    const std::string base = procRoot + "/" + std::to_string(pid);

    if (const auto environment = readSmallFile(base + "/environ")) {
        // Children inherit the launcher's variables: they name this process only when the
        // launched process id they carry is this one.
        std::optional<std::string> desktopFile;
        std::optional<std::string> launchedPid;
        std::size_t start = 0;
        while (start < environment->size()) {
            auto end = environment->find('\0', start);
            // The last entry may lack its NUL; it then runs to the end of the text.
            if (end == std::string::npos) end = environment->size();
            const std::string_view entry(environment->data() + start, end - start);
            constexpr std::string_view fileKey = "GIO_LAUNCHED_DESKTOP_FILE=";
            constexpr std::string_view pidKey = "GIO_LAUNCHED_DESKTOP_FILE_PID=";
            if (entry.substr(0, fileKey.size()) == fileKey)
                desktopFile = std::string(entry.substr(fileKey.size()));
            if (entry.substr(0, pidKey.size()) == pidKey)
                launchedPid = std::string(entry.substr(pidKey.size()));
            start = end + 1;
        }
        // A missing launched pid is an empty optional, which equals no string, so the desktop file
        // alone is not enough.
        if (desktopFile && launchedPid == std::to_string(pid))
            if (auto id = fromDesktopFilePath(*desktopFile)) return id;
    }

    if (const auto cgroup = readSmallFile(base + "/cgroup")) {
        std::istringstream lines(*cgroup);
        for (std::string line; std::getline(lines, line);)
            if (auto id = fromCgroupLine(line)) return id;
    }
    return std::nullopt;
}

} // namespace tarvello::ProcessDesktopId
