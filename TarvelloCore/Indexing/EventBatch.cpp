/*
 * Boils the parallel lists of one delivery down to a plan: each flag word may demand a full walk
 * or name one folder to rescan, while the paths themselves are passed on unfiltered.
 */
#include "Indexing/EventBatch.h"

#include <algorithm>
#include <set>

namespace tarvello {
namespace {

std::string withoutTrailingSlash(std::string path) {
    // The length test spares "/" itself: "/data/" becomes "/data", but the root never becomes an
    // empty string.
    if (path.size() >= 2 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

EventBatch EventBatch::classify(const std::vector<std::string>& paths,
                                const std::vector<std::uint32_t>& flags,
                                const std::vector<std::uint64_t>& ids,
                                const std::vector<std::string>& roots) {
    std::set<std::string> rootSet;
    for (const auto& root : roots)
        rootSet.insert(withoutTrailingSlash(root));

    EventBatch batch;
    std::vector<std::string> rescan;
    // The flag list sets the number of events; a missing identifier is skipped and a missing path
    // is taken as empty.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (i < ids.size() && ids[i] > batch.newest) batch.newest = ids[i];
        const std::uint32_t flag = flags[i];
        if (flag & (rootChanged | historyLost)) batch.fullRescan = true;
        if (flag & (mustScanSubDirs | userDropped | kernelDropped)) {
            std::string path = withoutTrailingSlash(i < paths.size() ? paths[i] : std::string());
            // Losses at a watched root, or at a path that is empty, relative or "/", cannot be
            // narrowed to one folder.
            if (path.empty() || path.front() != '/' || path == "/" || rootSet.count(path))
                batch.fullRescan = true;
            else
                rescan.push_back(std::move(path));
        }
    }
    std::sort(rescan.begin(), rescan.end());
    rescan.erase(std::unique(rescan.begin(), rescan.end()), rescan.end());
    batch.rescanPaths = std::move(rescan);
    batch.paths = paths;
    return batch;
}

} // namespace tarvello
