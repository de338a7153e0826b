#include "Platform/Linux/LinuxApplicationFolders.h"

#include "Support/Paths.h"
#include "Support/Text.h"

#include <cstdlib>

namespace tarvello {
namespace {

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

LinuxApplicationFolders::LinuxApplicationFolders(Environment environment) {
    // Relative values are invalid under the XDG rules and are ignored.
    dataHome_ = isAbsolute(environment.xdgDataHome) ? paths::standardize(environment.xdgDataHome)
                                                    : paths::join(environment.home, ".local/share");
    for (const auto& dir : text::split(environment.xdgDataDirs, U':'))
        if (isAbsolute(dir)) dataDirs_.push_back(paths::standardize(dir));
    if (dataDirs_.empty()) dataDirs_ = {"/usr/local/share", "/usr/share"};
}

LinuxApplicationFolders LinuxApplicationFolders::fromEnvironment() {
    return LinuxApplicationFolders(Environment{paths::homeFolder(), environmentValue("XDG_DATA_HOME"),
                                               environmentValue("XDG_DATA_DIRS")});
}

std::optional<std::vector<std::string>> LinuxApplicationFolders::foldersFor(std::string_view root) const {
    if (!isPortableName(root)) return std::nullopt;
    std::string name(root);
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();

    std::vector<std::string> folders;
    if (name == "/System/Applications") {
        for (const auto& dir : dataDirs_)
            folders.push_back(paths::join(dir, "applications"));
    } else if (name == "/Applications") {
        folders = {"/var/lib/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications"};
    } else {
        folders = {paths::join(dataHome_, "applications"),
                   paths::join(dataHome_, "flatpak/exports/share/applications")};
    }
    return folders;
}

} // namespace tarvello
