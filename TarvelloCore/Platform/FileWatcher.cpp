/*
 * Builds one text from a list of paths and their volumes' identifiers, the same whatever order the
 * paths arrive in.
 */
#include "Platform/FileWatcher.h"

#include "Platform/VolumeIdentifiers.h"

#include <algorithm>

namespace tarvello {

std::string FileWatcher::fingerprint(const std::vector<std::string>& paths) {
    return fingerprint(paths, *VolumeIdentifiers::system());
}

std::string FileWatcher::fingerprint(const std::vector<std::string>& paths,
                                     const VolumeIdentifiers& volumes) {
    // Sorts a copy, so the caller's list keeps its order; a path given twice keeps both lines.
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) text += '\n';
        text += sorted[i];
        text += '|';
        text += volumes.identifier(sorted[i]).value_or("?");
    }
    return text;
}

} // namespace tarvello
