/*
 * Supplies the default name sets of a scan and answers, from the configured roots, which paths may
 * hold applications and which files may have their contents read. The path questions rest on
 * ScanRules::isSameOrBelow, which compares text and does not touch the disk.
 */
#include "Indexing/ScanConfig.h"

#include "Indexing/ScanRules.h"

namespace tarvello {

ScanConfig::ScanConfig(std::vector<std::string> roots)
    : roots(std::move(roots)), excludedNames(defaultExcludedNames()),
      buildOutputNames(defaultBuildOutputNames()) {}

const std::set<std::string>& ScanConfig::defaultExcludedNames() {
    static const std::set<std::string> names = {
        ".git",        ".svn",  ".hg",  "node_modules", ".build", "DerivedData", "Pods",
        "__pycache__", ".venv", "venv", ".Trash",       ".cache", ".npm",        ".gradle",
    };
    return names;
}

const std::set<std::string>& ScanConfig::defaultBuildOutputNames() {
    static const std::set<std::string> names = {"build", "dist", "target", "out"};
    return names;
}

bool ScanConfig::isAppOnly(const std::string& root) const {
    return appOnlyRoots.count(root) != 0;
}

bool ScanConfig::isInApplicationFolder(const std::string& path) const {
    // The length test leaves out the root itself, since only what lies below it counts.
    for (const auto& root : appOnlyRoots)
        if (path.size() > root.size() && ScanRules::isSameOrBelow(path, root)) return true;
    return false;
}

bool ScanConfig::readsContent(const std::string& path) const {
    if (!indexContents) return false;
    bool namesOnly = false;
    for (const auto& root : namesOnlyRoots) {
        if (ScanRules::isSameOrBelow(path, root)) {
            namesOnly = true;
            break;
        }
    }
    if (!namesOnly) return true;
    // A content root wins over a names-only root: with names-only "/a" and content root "/a/b",
    // "/a/b/c.txt" is read and "/a/d.txt" is not.
    for (const auto& root : contentRoots)
        if (ScanRules::isSameOrBelow(path, root)) return true;
    return false;
}

} // namespace tarvello
