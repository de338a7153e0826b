/*
 * Turns a path into an identifier for its volume in three tries, each used when the one before
 * finds nothing: the path's device number among the by-uuid links, then the block device the mount
 * table names for that number, then the number itself as text. Only a path that stat cannot reach
 * gives nothing.
 */
#include "Platform/Linux/LinuxVolumeIdentifiers.h"

#include "Indexing/MountEntry.h"
#include "Support/FileIO.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarvello {
namespace {

// The by-uuid name of the block device with this number, or nothing.
std::optional<std::string> uuidOfDevice(const std::string& folder, dev_t device) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        const std::string link = folder + "/" + entry->d_name;
        // stat follows the link to the device node, whose own number is in st_rdev; its st_dev
        // would be that of the file system holding the node.
        if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

LinuxVolumeIdentifiers::LinuxVolumeIdentifiers(std::string byUuidFolder, std::string mountTable)
    : byUuidFolder_(std::move(byUuidFolder)), mountTable_(std::move(mountTable)) {}

std::optional<std::string> LinuxVolumeIdentifiers::identifier(const std::string& path) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (auto uuid = uuidOfDevice(byUuidFolder_, st.st_dev)) return uuid;

    // The mount of this device number names the block device behind it.
    if (auto text = fileio::readFile(mountTable_)) {
        for (const MountEntry& mount : MountEntry::parseTable(*text)) {
            // Several mounts can carry the same device number, so the search goes on past one
            // whose source leads to no UUID.
            if (mount.major != ::major(st.st_dev) || mount.minor != ::minor(st.st_dev)) continue;
            struct stat source;
            if (!mount.source.empty() && mount.source[0] == '/' &&
                ::stat(mount.source.c_str(), &source) == 0 && S_ISBLK(source.st_mode)) {
                if (auto uuid = uuidOfDevice(byUuidFolder_, source.st_rdev)) return uuid;
            }
        }
    }
    return std::to_string(::major(st.st_dev)) + ":" + std::to_string(::minor(st.st_dev));
}

std::unique_ptr<VolumeIdentifiers> VolumeIdentifiers::system() {
    return std::make_unique<LinuxVolumeIdentifiers>();
}

} // namespace tarvello
