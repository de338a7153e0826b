#pragma once
// Lists one folder at a time, in bulk, without following symbolic links.

#include "Support/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

// Device and inode: what a folder was when its parent was listed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One entry of a listed folder. `name` stays valid until the next call on the reader.
struct FolderItem {
    std::string_view name;
    bool isDirectory = false;
    bool isSymlink = false;
    bool isSpecial = false; // a named pipe, a socket or a device: listed, never opened
    Date modified;
    std::int64_t size = 0; // data length; 0 for folders
    FileIdentity identity;
};

class FolderReader {
  public:
    enum class Next { item, end, failed };

    virtual ~FolderReader() = default;

    // Opens a folder for listing and ends the listing before, so at most one folder
    // is listed at a time. Without `expected` (the root of a walk) a symbolic link is
    // followed. With it, a link is refused and so is a folder that is no longer the
    // one its parent listed (it was swapped while the walk went on); such a folder is
    // reached from the folders opened before it, not by its whole path, so no depth
    // is too deep. False when the folder cannot be opened.
    virtual bool open(const std::string& path, const std::optional<FileIdentity>& expected) = 0;
    // The next entry of the folder being listed ("." and ".." are left out); `failed` when
    // the listing breaks off. Entries that vanish while being listed are passed over.
    virtual Next next(FolderItem& item) = 0;
    virtual void close() = 0;
    // Lets go of everything the reader held for the walk (descriptors of folders above
    // the one listed last), so that nothing stays open once a walk ends: a drive with a
    // folder held open could not be unmounted.
    virtual void finish() {}

    // What the path is now, following links (a root as configured): its device and
    // inode, or nothing when it cannot be examined. A scan compares the answers
    // before and after its walk to notice a drive that went away meanwhile.
    virtual std::optional<FileIdentity> identity(const std::string& path) = 0;
};

// The reader of the running system; it holds one listing buffer for its whole life.
std::unique_ptr<FolderReader> makeSystemFolderReader();

} // namespace tarvello
