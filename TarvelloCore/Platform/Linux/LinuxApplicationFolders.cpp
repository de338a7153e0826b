/*
 * Turns an application root's name into the Linux folders that hold desktop entries, and into a
 * label to show for it. The constructor settles the data folders once from the environment values,
 * and both lookups read them without changing them. The label is built from the same folder list
 * as the lookup, so a root that gives no folders gives no label either.
 */
#include "Platform/Linux/LinuxApplicationFolders.h"

#include "Localization/Localization.h"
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
    // getenv gives null for an unset variable, which a std::string cannot be built from; unset and
    // empty then look alike to the constructor.
    return value ? std::string(value) : std::string();
}

} // namespace

LinuxApplicationFolders::LinuxApplicationFolders(Environment environment) : home_(environment.home) {
    // Relative values are invalid under the XDG rules and are ignored.
    dataHome_ = isAbsolute(environment.xdgDataHome) ? paths::standardize(environment.xdgDataHome)
                                                    : paths::join(environment.home, ".local/share");
    // Order is kept, and empty or relative parts drop out: "share:/opt/share" leaves just
    // /opt/share.
    for (const auto& dir : text::split(environment.xdgDataDirs, U':'))
        if (isAbsolute(dir)) dataDirs_.push_back(paths::standardize(dir));
    // Also reached when every part was dropped, so the list is never empty.
    if (dataDirs_.empty()) dataDirs_ = {"/usr/local/share", "/usr/share"};
}

LinuxApplicationFolders LinuxApplicationFolders::fromEnvironment() {
    return LinuxApplicationFolders(Environment{paths::homeFolder(), environmentValue("XDG_DATA_HOME"),
                                               environmentValue("XDG_DATA_DIRS")});
}

std::optional<std::vector<std::string>> LinuxApplicationFolders::foldersFor(std::string_view root) const {
    if (!isPortableName(root)) return std::nullopt;
    std::string name(root);
    // "/Applications//" matches as "/Applications"; the size check keeps "/" from becoming empty.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();

    std::vector<std::string> folders;
    if (name == "/System/Applications") {
        for (const auto& dir : dataDirs_)
            folders.push_back(paths::join(dir, "applications"));
    } else if (name == "/Applications") {
        folders = {"/var/lib/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications"};
    } else {
        // Any other accepted name lands here, not just one particular path.
        folders = {paths::join(dataHome_, "applications"),
                   paths::join(dataHome_, "flatpak/exports/share/applications")};
    }
    return folders;
}

std::optional<std::string>
LinuxApplicationFolders::describe(std::string_view root,
                                  const std::function<bool(const std::string&)>& exists) const {
    const auto folders = foldersFor(root);
    if (!folders) return std::nullopt;
    std::vector<std::string> present;
    for (const std::string& folder : *folders)
        if (exists(folder)) present.push_back(folder);
    // The system folders are named as found; where none is, the ones looked in.
    std::vector<std::string> named;
    for (const std::string& folder : present.empty() ? *folders : present)
        named.push_back(paths::abbreviateHome(folder, home_));

    std::string name(root);
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    std::string shown;
    if (name == "/System/Applications") {
        shown = l10n::trf("System applications (%@)", {text::join(named, ", ")});
    } else if (name == "/Applications") {
        shown = l10n::tr("Flatpak and Snap applications");
    } else {
        // front() is the applications folder under dataHome_, named whether or not it exists.
        shown = l10n::trf("Your applications (%@ and your Flatpak apps)",
                          {paths::abbreviateHome(folders->front(), home_)});
    }
    // Wraps the finished label, so it must come after the branches.
    if (present.empty()) shown = l10n::trf("%@ \u2014 none on this computer", {shown});
    return shown;
}

} // namespace tarvello
