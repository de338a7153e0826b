#pragma once
// Whether a folder to search can be looked at now, or is out of reach (a drive that is away,
// the empty folder it was mounted on): its files are then not known to be gone, and keep their
// rows. The file system each folder to search was read from is recorded by the walk.

#include "Indexing/ScanConfig.h"
#include "Platform/FolderReader.h"

#include <optional>
#include <string>

namespace tarvello {

class FileIndex;

namespace Scanner::detail {

// Whether the root leads into a folder whose files the kernel makes up (a link pointed
// at /proc, /sys or /dev): such a root is refused, as the same path typed is.
bool leadsIntoSystemFolder(const std::string& root);

// Whether the root's files can be looked at now, `own` being what the root is now. A drive's
// folder on the same device as the folder that holds it is the empty folder the drive was
// mounted on, not the drive: its files are out of reach, not deleted.
bool inReach(const std::string& root, const std::optional<FileIdentity>& own, const ScanConfig& config,
             FolderReader& reader);

// Whether a root found listing nothing is the folder a drive is mounted on while the drive
// is away: the root's rows were read from another file system than the one the folder is on
// now (`now`). Its files are out of reach, not deleted.
bool emptiedByUnmount(const std::string& root, const FileIdentity& now, FileIndex& index);

// Whether the folder can be opened and lists nothing.
bool listsNothing(const std::string& folder, FolderReader& reader);

} // namespace Scanner::detail
} // namespace tarvello
