#include "Indexing/StaleResults.h"

#include "Platform/MountPoints.h"

#include <sys/stat.h>

namespace tarvello::StaleResults {
namespace {

// The non-empty components of the path, at most `count` of them.
std::vector<std::string_view> leadingComponents(std::string_view path, std::size_t count) {
    std::vector<std::string_view> pieces;
    while (!path.empty() && pieces.size() < count) {
        auto slash = path.find('/');
        std::string_view piece = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!piece.empty()) pieces.push_back(piece);
    }
    return pieces;
}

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
    const std::vector<std::string_view> pieces = leadingComponents(path, 4);
    const auto folderOf = [&](std::size_t count) -> std::optional<std::string> {
        if (pieces.size() <= count) return std::nullopt; // the mount folder itself
        std::string folder;
        for (std::size_t i = 0; i <= count; ++i) {
            folder += '/';
            folder += pieces[i];
        }
        return folder;
    };
    if (pieces.empty()) return std::nullopt;
    const bool ownFolder = !userName.empty();
    if (pieces[0] == "mnt") return folderOf(1);
    if (pieces[0] == "media") {
        // "/media/$USER/<drive>", or "/media/<drive>" where drives are mounted directly.
        if (ownFolder && pieces.size() >= 2 && pieces[1] == userName) return folderOf(2);
        return folderOf(1);
    }
    if (pieces[0] == "run" && pieces.size() >= 2 && pieces[1] == "media") return folderOf(3);
    return std::nullopt;
}

bool volumeIsConnected(const std::string& path, std::string_view userName, const PathCheck& isMountPoint) {
    const std::optional<std::string> drive = driveFolder(path, userName);
    if (!drive) return true; // the system's own disk is always there
    return isMountPoint(*drive);
}

bool volumeIsConnected(const std::string& path) {
    static const std::string user = MountPoints::userName();
    return volumeIsConnected(path, user, MountPoints::isMountPoint);
}

} // namespace tarvello::StaleResults
