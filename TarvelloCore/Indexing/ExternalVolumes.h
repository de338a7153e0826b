#pragma once
// Which mounted volumes may be indexed as external drives: local, writable file
// systems of the user's own drives, mounted where desktops mount them
// ("/media/$USER/…", "/run/media/$USER/…", or "/media/…" itself on some systems) or by
// hand under "/mnt/…", that do not hold backups.

#include "Indexing/MountEntry.h"
#include "Indexing/VolumeFacts.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvello::ExternalVolumes {

// The folders under which drives are mounted for this user, without a trailing "/".
std::vector<std::string> mountBases(const std::string& userName);

// True when the volume lies strictly below one of the bases, or straight inside "/media"
// without being a base itself ("/media/usb", where some systems mount drives), and is local,
// not the root file system, browsable, writable and holds no backups.
bool eligible(const VolumeFacts& facts, const std::vector<std::string>& bases);

// True as soon as one name is exactly "Backups.backupdb" or ".timemachine", or ends
// with ".backup" or ".previous" (case counts).
bool looksLikeBackup(const std::vector<std::string>& topLevelNames);

// File systems reached over a network, which never count as local.
bool isNetworkFileSystem(const std::string& fileSystem);
// Pseudo file systems of the kernel and of memory, which hold no files a person keeps.
bool isPseudoFileSystem(const std::string& fileSystem);

// The facts of one mount of the table `mounts` (whose "/" entry tells the root
// file system), with the names at the volume's top level.
VolumeFacts facts(const MountEntry& mount, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& topLevelNames);

// Lists the names at a volume's top level; an unreadable top level gives none.
using TopLevelLister = std::function<std::vector<std::string>(const std::string& mountPoint)>;
// The lister of the running system.
std::vector<std::string> topLevelNames(const std::string& folder);

// The mount points of the eligible drives, sorted ascending, each once. Only
// mounts below a base are listed (with `listTopLevel`, or the system's when empty).
std::vector<std::string> connectedDrives(const std::vector<MountEntry>& mounts, const std::string& userName,
                                         const TopLevelLister& listTopLevel);

} // namespace tarvello::ExternalVolumes
