/*
 * Expands roots into folders through the subclass's foldersFor, and matches portable names as
 * plain text without touching the disk.
 */
#include "Platform/ApplicationFolders.h"

#include "Support/Paths.h"

#include <unordered_set>

namespace tarvello {
namespace {

std::string withoutTrailingSlashes(std::string_view root) {
    // Stopping at one character keeps "/" from becoming empty.
    while (root.size() > 1 && root.back() == '/')
        root.remove_suffix(1);
    return std::string(root);
}

} // namespace

bool ApplicationFolders::isPortableName(std::string_view root) {
    const std::string name = withoutTrailingSlashes(root);
    return name == "/Applications" || name == "/System/Applications" || name == "~/Applications";
}

std::vector<std::string> ApplicationFolders::resolveRoots(const std::vector<std::string>& roots) const {
    std::vector<std::string> resolved;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& folder) {
        // Compared as exact strings, so "/opt/apps" and "/opt/apps/" both stay.
        if (seen.insert(folder).second) resolved.push_back(folder);
    };
    for (const auto& root : roots) {
        // An empty list drops the root; only nullopt keeps it as it stands.
        if (const auto folders = foldersFor(root)) {
            for (const auto& folder : *folders)
                add(folder);
        } else {
            add(root);
        }
    }
    return resolved;
}

} // namespace tarvello
