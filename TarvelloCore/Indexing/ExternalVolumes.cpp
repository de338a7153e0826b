/*
 * Picks drives out of a mount table in stages. connectedDrives builds the bases for the user,
 * keeps the visible mounts that lie under them, lists the top level of each, turns table entry and
 * names into facts, and lets eligible decide on those facts alone. The caller may pass its own
 * lister; topLevelNames reads the disk only when that lister is empty.
 */
#include "Indexing/ExternalVolumes.h"

#include "Support/Paths.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace tarvello::ExternalVolumes {
namespace {

// Systems that mount drives straight into this folder ("/media/usb"), beside the users' own
// folders in it.
constexpr const char* directMountFolder = "/media";

// For the user "ann", "/media/ann/disk" passes the first test. "/media/usb" passes the second,
// because its parent is "/media" and it is not a base. "/media/ann" fails both.
bool underABase(const std::string& path, const std::vector<std::string>& bases) {
    if (std::any_of(bases.begin(), bases.end(),
                    [&](const std::string& base) { return paths::isStrictlyUnder(path, base); }))
        return true;
    // A user's own folder there ("/media/ann") is a base, not a drive.
    return paths::parent(path) == directMountFolder &&
           std::find(bases.begin(), bases.end(), path) == bases.end();
}

} // namespace

std::vector<std::string> mountBases(const std::string& userName) {
    // A name that is refused leaves "/mnt" as the only base, though mounts straight inside
    // "/media" still count through underABase.
    std::vector<std::string> bases;
    // A name with a "/" or a dot name would point elsewhere.
    if (!userName.empty() && userName.find('/') == std::string::npos && userName != "." && userName != "..") {
        bases.push_back("/media/" + userName);
        bases.push_back("/run/media/" + userName);
    }
    bases.push_back("/mnt");
    return bases;
}

bool eligible(const VolumeFacts& facts, const std::vector<std::string>& bases) {
    return underABase(facts.path, bases) && facts.isLocal && !facts.isRootFileSystem && facts.isBrowsable &&
           !facts.isReadOnly && !facts.holdsBackups;
}

bool looksLikeBackup(const std::vector<std::string>& topLevelNames) {
    for (const auto& name : topLevelNames) {
        if (name == "Backups.backupdb" || name == ".timemachine" || name.ends_with(".backup") ||
            name.ends_with(".previous"))
            return true;
    }
    return false;
}

// The match is exact and minds case, so a type that is not listed here counts as local.
bool isNetworkFileSystem(const std::string& fileSystem) {
    static const std::set<std::string> network = {
        "nfs",         "nfs4",
        "cifs",        "smb3",
        "smbfs",       "ncpfs",
        "afs",         "coda",
        "ceph",        "9p",
        "glusterfs",   "lustre",
        "gfs2",        "ocfs2",
        "davfs",       "sshfs",
        "fuse.sshfs",  "fuse.rclone",
        "fuse.s3fs",   "fuse.gvfsd-fuse",
        "fuse.davfs2", "fuse.glusterfs",
        "fuse.cephfs",
    };
    return network.count(fileSystem) != 0;
}

// Also an exact match; a type that is not listed counts as browsable.
bool isPseudoFileSystem(const std::string& fileSystem) {
    static const std::set<std::string> pseudo = {
        "proc",       "sysfs",      "devtmpfs", "devpts",   "tmpfs",       "ramfs",       "cgroup",
        "cgroup2",    "securityfs", "debugfs",  "tracefs",  "configfs",    "fusectl",     "mqueue",
        "hugetlbfs",  "pstore",     "bpf",      "autofs",   "binfmt_misc", "efivarfs",    "nsfs",
        "rpc_pipefs", "nfsd",       "overlay",  "squashfs", "selinuxfs",   "fuse.portal", "fuse.lxcfs",
    };
    return pseudo.count(fileSystem) != 0;
}

VolumeFacts facts(const MountEntry& mount, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& topLevelNames) {
    VolumeFacts out;
    out.path = paths::standardize(mount.mountPoint);
    out.isLocal = !isNetworkFileSystem(mount.fileSystem);
    out.isRootFileSystem = out.path == "/";
    // Each "/" entry overwrites the verdict of the one before. Comparing device numbers also
    // catches the root file system when it is mounted a second time elsewhere, as with a bind
    // mount at "/mnt/x". Without a "/" entry only the path test above counts.
    for (const auto& other : mounts) {
        // The last mount on "/" is the one in effect.
        if (other.mountPoint == "/")
            out.isRootFileSystem =
                out.path == "/" || (other.major == mount.major && other.minor == mount.minor);
    }
    out.isBrowsable = !isPseudoFileSystem(mount.fileSystem);
    out.isReadOnly = mount.isReadOnly();
    out.holdsBackups = looksLikeBackup(topLevelNames);
    return out;
}

std::vector<std::string> topLevelNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing; an error midway ends the
    // loop and keeps the names read so far.
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

std::vector<std::string> connectedDrives(const std::vector<MountEntry>& mounts, const std::string& userName,
                                         const TopLevelLister& listTopLevel) {
    const std::vector<std::string> bases = mountBases(userName);
    // A later mount on the same point hides the earlier one.
    std::map<std::string, const MountEntry*> visible;
    // Filtering by base comes before any listing, so the top levels of mounts elsewhere are not
    // touched. The map holds pointers into `mounts`, which must stay unchanged until the loop
    // below is done.
    for (const auto& mount : mounts) {
        const std::string point = paths::standardize(mount.mountPoint);
        if (underABase(point, bases)) visible[point] = &mount;
    }
    std::vector<std::string> drives;
    for (const auto& [point, mount] : visible) {
        std::vector<std::string> names = listTopLevel ? listTopLevel(point) : topLevelNames(point);
        if (eligible(facts(*mount, mounts, names), bases)) drives.push_back(point);
    }
    return drives; // the map kept them sorted and unique
}

} // namespace tarvello::ExternalVolumes
