/*
 * Computes, from the settings and what Inputs tells about the system, the path lists a scan works
 * with. The functions keep no state between calls and compare paths as exact strings, which is why
 * folders are brought to standard form first. make resolves the chosen folders, adds the drives,
 * drops what lies under another root, and then fills the lists of the configuration. awaitedRoots
 * takes that finished configuration and picks out the chosen folders it left uncovered.
 */
#include "Engine/ScanConfiguration.h"

#include "Platform/ApplicationFolders.h"
#include "Support/Paths.h"

#include <algorithm>

namespace tarvello::ScanConfiguration {

namespace {

// The portable names of the application folders.
constexpr const char* portableNames[] = {"/Applications", "/System/Applications", "~/Applications"};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

std::string standardFolder(const std::string& path, const std::string& home) {
    return paths::standardize(paths::expandTilde(path, home));
}

std::set<std::string> applicationFolders(const Inputs& inputs) {
    std::set<std::string> folders;
    for (const char* name : portableNames)
        for (const std::string& folder : resolvedRoot(name, inputs))
            folders.insert(folder);
    return folders;
}

// The root goes to foldersFor as typed, before "~" is expanded. An answer is final even when it is
// an empty list: the root then yields nothing, not its literal path.
std::vector<std::string> resolvedRoot(const std::string& root, const Inputs& inputs) {
    std::vector<std::string> out;
    if (inputs.applicationFolders) {
        if (auto folders = inputs.applicationFolders->foldersFor(root)) {
            for (const std::string& folder : *folders)
                out.push_back(standardFolder(folder, inputs.home));
            return out;
        }
    }
    out.push_back(standardFolder(root, inputs.home));
    return out;
}

ScanConfig make(const TarvelloSettings& settings, const Inputs& inputs) {
    const std::set<std::string> appFolders = applicationFolders(inputs);

    std::vector<std::string> chosen;
    // Folders that are not there go before nesting is looked at, so a missing parent cannot
    // swallow an existing child. Without an exists callback, all folders count as present.
    for (const std::string& root : settings.roots)
        for (const std::string& folder : resolvedRoot(root, inputs))
            if (!inputs.exists || inputs.exists(folder)) chosen.push_back(folder);

    std::vector<std::string> drives;
    std::vector<std::string> addedDrives;
    if (settings.indexExternalDrives) {
        drives = inputs.drives;
        for (const std::string& drive : drives) {
            const std::string path = paths::standardize(drive);
            // A drive that was also chosen as a folder stays a chosen one, and so is read for
            // content below.
            if (!contains(chosen, path)) addedDrives.push_back(path);
        }
    }

    std::vector<std::string> candidates = chosen;
    candidates.insert(candidates.end(), addedDrives.begin(), addedDrives.end());

    std::vector<std::string> roots;
    for (const std::string& candidate : candidates) {
        bool nested = false;
        if (!appFolders.count(candidate)) {
            // Compared with all candidates, not just the roots kept so far, so a folder listed
            // before its parent is still folded. With /home/a/docs, /home/a and the application
            // folder /home/a/Applications, the roots are /home/a and /home/a/Applications.
            for (const std::string& other : candidates) {
                if (other == candidate || appFolders.count(other)) continue;
                if (paths::isStrictlyUnder(candidate, other)) {
                    nested = true;
                    break;
                }
            }
        }
        if (!nested) roots.push_back(candidate);
    }

    ScanConfig config(roots);
    // Exclusions in the form walked paths have, whatever way they were typed.
    for (const std::string& excluded : settings.excludedPaths)
        config.excludedPaths.push_back(standardFolder(excluded, inputs.home));
    const std::string home = paths::standardize(inputs.home);
    if (contains(roots, home)) {
        // The home folder's caches and trash never belong in the index.
        config.excludedPaths.push_back(paths::join(home, ".cache"));
        config.excludedPaths.push_back(paths::join(home, ".local/share/Trash"));
    }
    for (const std::string& root : roots)
        if (appFolders.count(root)) config.appOnlyRoots.insert(root);
    for (const std::string& drive : drives)
        if (!contains(chosen, paths::standardize(drive))) config.namesOnlyRoots.insert(drive);
    // Taken from chosen, not from roots, because a chosen folder may have been folded into a
    // drive. With drive /media/d and chosen folder /media/d/docs, the only root is /media/d, yet
    // /media/d/docs is still listed for content.
    for (const std::string& folder : chosen)
        if (!appFolders.count(folder)) config.contentRoots.push_back(folder);
    config.includeHidden = false;
    config.indexContents = settings.indexContents;
    return config;
}

std::vector<std::string> awaitedRoots(const TarvelloSettings& settings, const Inputs& inputs,
                                      const ScanConfig& config) {
    const std::set<std::string> appFolders = applicationFolders(inputs);
    // As the configuration folds a folder into the root that holds it (never into an
    // application folder, and never an application folder itself).
    const auto covered = [&](const std::string& folder) {
        if (contains(config.roots, folder)) return true;
        if (appFolders.count(folder)) return false;
        return std::any_of(config.roots.begin(), config.roots.end(), [&](const std::string& root) {
            return !appFolders.count(root) && paths::isStrictlyUnder(folder, root);
        });
    };
    // Existence is not asked again here: a folder that make found missing shows by its absence
    // from the roots.
    std::vector<std::string> awaited;
    for (const std::string& root : settings.roots)
        for (const std::string& folder : resolvedRoot(root, inputs))
            if (!covered(folder) && !contains(awaited, folder)) awaited.push_back(folder);
    return awaited;
}

} // namespace tarvello::ScanConfiguration
