#pragma once
// Files and folders told by what they are (device and inode), not by how their paths are
// spelled: a link to a folder, "..", a bind mount of it all name one folder.

#include <sys/types.h>

#include <cstddef>

#include <optional>
#include <string>
#include <vector>

namespace tarvello::fileidentity {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

// The identity of the folder at `path` (links followed); nothing when it is no folder or
// cannot be looked at.
std::optional<Identity> ofFolder(const std::string& path);

// One key per file however its folder is named: the identity of the folder it is in with its
// name ("device:inode/name"); nothing when that folder cannot be opened. The file itself is
// never opened (it may be a database whose locks a close would drop).
std::optional<std::string> fileKey(const std::string& path);

// The identities of the folder at `path` and of every folder below it, at most `limit` in all;
// links are not followed, but a drive or a bind mount inside it is entered (its folders are the
// same folders under another name). Nothing when the folder cannot be opened.
std::vector<Identity> ofFolderAndBelow(const std::string& path, std::size_t limit);

// The first of `folders` that is the folder at `path` or holds it at any depth, compared by
// identity up the chain of its parents (as ".." leads, a bind mount's included); nothing when
// none is, or the folder cannot be opened.
std::optional<std::size_t> within(const std::string& path, const std::vector<Identity>& folders);

} // namespace tarvello::fileidentity
