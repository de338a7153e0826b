/*
 * Tells a mount point by comparing a folder with its parent: another device means a mount, the
 * same inode number means the root.
 */
#include "Platform/MountPoints.h"

#include "Support/Paths.h"

#include <sys/stat.h>

namespace tarvello::MountPoints {

bool isMountPoint(const std::string& folder) {
    struct stat self {};
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    struct stat parent {};
    if (::stat(paths::parent(folder).c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

} // namespace tarvello::MountPoints
