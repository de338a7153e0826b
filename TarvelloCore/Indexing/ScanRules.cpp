/*
 * Decides from names, paths and, where needed, the disk whether something belongs in the index. A
 * walk passes its entries to judge, which reads a possible application or lists a parent folder
 * only when a rule calls for it; neverIndexed answers for a single path from its text alone. Both
 * use the configuration's excluded names and paths, and the prefix test isSameOrBelow.
 */
#include "Indexing/ScanRules.h"

#include "Platform/Linux/DesktopEntry.h"
#include "Support/Paths.h"

#include <dirent.h>

namespace tarvello::ScanRules {

Verdict judge(const BulkWalker::Entry& entry, const ScanConfig& config, bool appOnlyRoot) {
    // The application test reads the file, so it is asked at most once and only when a rule needs it;
    // a named pipe, socket or device is none, and is never opened to find out.
    int application = -1;
    auto isAnApplication = [&] {
        // -1 means not asked yet; the first call stores 0 or 1, so the link rule and the
        // application-only rule share one answer.
        if (application < 0) application = !entry.isSpecial && isApplication(entry.path, config) ? 1 : 0;
        return application == 1;
    };

    if (entry.isSymlink && !isAnApplication()) return Verdict::skip;
    // A name that starts with "." is hidden (BulkWalker's isHidden says the same).
    if (!config.includeHidden && !entry.name.empty() && entry.name[0] == '.') return Verdict::skip;
    if (appOnlyRoot && !isAnApplication()) {
        // A folder at depth 2 is still walked through; one at depth 3 is skipped with all it
        // holds.
        if (entry.isDirectory && entry.depth < 3) return Verdict::walkThrough;
        return Verdict::skip;
    }
    // The cheap tests come first: the parent is listed only for a folder with a build output name.
    // A folder "build" is skipped when its parent holds a "Makefile" and passes this rule when the
    // parent has no marker.
    if (entry.isDirectory && config.buildOutputNames.count(entry.name) && insideProject(paths::parent(entry.path)))
        return Verdict::skip;
    if (config.excludedNames.count(entry.name)) return Verdict::skip;
    for (const auto& excluded : config.excludedPaths)
        if (isSameOrBelow(entry.path, excluded)) return Verdict::skip;
    return Verdict::index;
}

bool isApplication(const std::string& path, const ScanConfig& config) {
    return config.isInApplicationFolder(path) && DesktopEntry::isApplicationEntry(path);
}

BulkWalker::Decision decision(Verdict verdict) {
    return verdict == Verdict::skip ? BulkWalker::Decision::skip : BulkWalker::Decision::descend;
}

const std::set<std::string>& projectMarkers() {
    static const std::set<std::string> markers = {
        "package.json", "Package.swift",    "Cargo.toml",    "CMakeLists.txt", "Makefile",
        "build.gradle", "build.gradle.kts", "pom.xml",       "setup.py",       "pyproject.toml",
        "go.mod",       "Gemfile",          "composer.json",
    };
    return markers;
}

bool isProjectMarker(std::string_view name) {
    return projectMarkers().count(std::string(name)) != 0 || name.ends_with(".xcodeproj") ||
           name.ends_with(".xcworkspace");
}

bool insideProject(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (struct dirent* d = ::readdir(dir)) {
        if (isProjectMarker(d->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool isOnDisk(const std::string&) {
    return true;
}

bool neverIndexed(const std::string& path, const ScanConfig& config) {
    std::string_view rest(path);
    // Application folders live inside hidden folders ("~/.local/share/applications"): only
    // what lies below such a root is judged, so that applications follow changes there.
    for (const auto& root : config.appOnlyRoots) {
        if (root != "/" && isSameOrBelow(path, root)) {
            // For root "/h/.local/apps" and path "/h/.local/apps/kde/x.desktop" this leaves
            // "/kde/x.desktop", so ".local" does not count as a hidden component.
            rest = rest.substr(root.size());
            break;
        }
    }
    bool hiddenComponent = false;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (component.empty()) continue;
        if (config.excludedNames.count(std::string(component))) return true;
        if (component.size() > 1 && component[0] == '.') hiddenComponent = true;
    }
    // Unlike the components, excluded paths are compared with the whole path, even below an
    // application-only root.
    for (const auto& excluded : config.excludedPaths)
        if (isSameOrBelow(path, excluded)) return true;
    return !config.includeHidden && hiddenComponent;
}

bool isSameOrBelow(std::string_view path, std::string_view folder) {
    if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
    // The character after the prefix must be a slash: "/a/bc" starts with "/a/b" but does not lie
    // below it.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

} // namespace tarvello::ScanRules
