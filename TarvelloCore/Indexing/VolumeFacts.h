#pragma once
// What the eligibility rule of external volumes needs to know of one mounted volume.

#include <string>

namespace tarvello {

struct VolumeFacts {
    std::string path;              // the mount point
    bool isLocal = false;          // not a network file system
    bool isRootFileSystem = false; // the file system the system runs from
    bool isBrowsable = false;      // a file system of files a person keeps (no pseudo file system)
    bool isReadOnly = false;
    bool holdsBackups = false; // its top level looks like a backup store

    friend bool operator==(const VolumeFacts&, const VolumeFacts&) = default;
};

} // namespace tarvello
