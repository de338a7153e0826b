/*
 * Sorts query hits into live, gone and offline by testing the file first and its drive only when
 * the file is missing. The overloads with fewer parameters supply the real file test, user name
 * and mount test, while the fuller ones take these as arguments and hold the decisions. A missing
 * path runs from split() through volumeIsConnected() to driveFolder(), which works out the drive's
 * folder from the path and the user name.
 */
#include "Indexing/StaleResults.h"

#include "Indexing/ExternalVolumes.h"
#include "Platform/MountPoints.h"
#include "Platform/MountWatcher.h"
#include "Support/Paths.h"

#include <sys/stat.h>

namespace tarvello::StaleResults {
namespace {

bool existsFollowingLinks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

Split split(const std::vector<Hit>& hits, const PathCheck& exists, const PathCheck& volumeConnected) {
    Split result;
    for (const Hit& hit : hits) {
        const std::string& path = hit.record.path;
        if (exists(path))
            result.live.push_back(hit);
        else if (volumeConnected(path))
            result.gone.push_back(path);
        else
            ++result.offline;
    }
    return result;
}

Split split(const std::vector<Hit>& hits) {
    return split(hits, existsFollowingLinks, [](const std::string& path) { return volumeIsConnected(path); });
}

std::optional<std::string> driveFolder(std::string_view path, std::string_view userName) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // Standardized first, because the prefix test and the cut in driveBelow work on the text of
    // the path.
    const std::string standardized = paths::standardize(path);
    // The drive is the first folder below the folder drives are mounted in.
    const auto driveBelow = [&](const std::string& base) -> std::optional<std::string> {
        if (!paths::isStrictlyUnder(standardized, base)) return std::nullopt;
        // With base "/mnt" and path "/mnt/usb/a.txt" the rest is "usb/a.txt" and the result
        // "/mnt/usb"; a rest without a slash is taken whole.
        const std::string_view rest = std::string_view(standardized).substr(base.size() + 1);
        return base + "/" + std::string(rest.substr(0, rest.find('/')));
    };
    for (const std::string& base : ExternalVolumes::mountBases(std::string(userName)))
        if (auto drive = driveBelow(base)) return drive;
    // Systems that mount drives directly in "/media"; the user's own folder there is no drive.
    if (auto drive = driveBelow("/media"); drive && paths::lastComponent(*drive) != userName) return drive;
    return std::nullopt;
}

bool volumeIsConnected(const std::string& path, std::string_view userName, const PathCheck& isMountPoint) {
    const std::optional<std::string> drive = driveFolder(path, userName);
    if (!drive) return true; // the system's own disk is always there
    return isMountPoint(*drive);
}

bool volumeIsConnected(const std::string& path) {
    // Looked up on the first call and kept, since split() comes here for each missing hit.
    static const std::string user = MountWatcher::userName();
    return volumeIsConnected(path, user, MountPoints::isMountPoint);
}

} // namespace tarvello::StaleResults
