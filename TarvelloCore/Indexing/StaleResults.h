#pragma once
// Keeps vanished files out of the results: splits the file hits of a query into
// files that still exist, files gone from a connected disk (left out and removed
// from the index) and files on a drive that is not connected (left out, kept in
// the index).
//
// Drives are mounted under "/media/$USER/<drive>", "/run/media/$USER/<drive>" and
// "/mnt/<drive>" (and "/media/<drive>" on systems that mount there directly). A
// path below one of them is on a connected drive only while a file system is
// mounted on the drive's folder; every other path is on the system's own disk,
// which is always there.

#include "Index/Hit.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::StaleResults {

struct Split {
    std::vector<Hit> live;         // hits whose file exists, in input order
    std::vector<std::string> gone; // paths missing from a connected disk, in input order
    std::int64_t offline = 0;      // hits on a drive that is not connected

    friend bool operator==(const Split&, const Split&) = default;
};

using PathCheck = std::function<bool(const std::string& path)>;

// For each hit in order: when `exists` holds for its path it is live; otherwise,
// when `volumeConnected` holds, the path is gone; otherwise it counts as offline.
Split split(const std::vector<Hit>& hits, const PathCheck& exists, const PathCheck& volumeConnected);
// With the file system's existence test (links followed) and volumeIsConnected().
Split split(const std::vector<Hit>& hits);

// The folder of the drive that holds the path, by where drives are mounted for
// `userName`; nothing for a path on the system's own disk (the mount folders
// themselves included: "/mnt" and "/media/ann" alone are on the system disk).
std::optional<std::string> driveFolder(std::string_view path, std::string_view userName);

// True when the path is on the system disk, or on a drive whose folder
// `isMountPoint` confirms.
bool volumeIsConnected(const std::string& path, std::string_view userName, const PathCheck& isMountPoint);
// The same for the running system and its user.
bool volumeIsConnected(const std::string& path);

} // namespace tarvello::StaleResults
