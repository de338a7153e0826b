#pragma once
// Folder listing on Linux: getdents64 into one reused buffer, then statx on each name
// relative to the open folder without following links, asking only for what an entry holds.
//
// A folder below the root is opened relative to its parent's descriptor, never by its
// whole path, so a tree deeper than PATH_MAX is walked to its end. For that the reader
// keeps the descriptors of the folders on the way from the root to the one open last
// (a walk opens a folder's subfolders after listing it), and lets go of those a new
// folder does not lie under. A path longer than PATH_MAX that lies under no held folder
// is opened piece by piece.

#include "Platform/FolderReader.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class LinuxFolderReader final : public FolderReader {
  public:
    LinuxFolderReader();
    ~LinuxFolderReader() override;
    LinuxFolderReader(const LinuxFolderReader&) = delete;
    LinuxFolderReader& operator=(const LinuxFolderReader&) = delete;

    bool open(const std::string& path, const std::optional<FileIdentity>& expected) override;
    Next next(FolderItem& item) override;
    // Ends the listing; the folder's descriptor stays held for opening its subfolders.
    void close() override;
    void finish() override;
    std::optional<FileIdentity> identity(const std::string& path) override;

    // Opens a folder that is not a walk's root for listing, refusing a link in its last
    // component, when what it should be is not known.
    bool openRefusingLink(const std::string& path);
    // The descriptor of the folder being listed, -1 when none; it stays the reader's.
    int descriptor() const { return fd_; }

  private:
    struct Held {
        std::string path;
        int fd = -1;
    };

    bool begin(const std::string& path, int fd, const std::optional<FileIdentity>& expected);
    // Fills the item's facts for a name of the open folder; false (with errno) when it fails.
    bool examine(const char* name, FolderItem& item);
    int openBelowHeld(const std::string& path);
    void hold(const std::string& path, int fd);
    void release(std::size_t first);

    std::vector<char> buffer_;
    std::vector<Held> held_; // from the root down, each under the one before
    int fd_ = -1;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
};

} // namespace tarvello
