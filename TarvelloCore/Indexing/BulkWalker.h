#pragma once
// Walks a folder tree listing each folder in bulk; a visitor decides, entry by
// entry, whether to go deeper. The walker itself only knows packages and links:
// every other rule belongs to the visitor.

#include "Support/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tarvello {

class FolderReader;

namespace BulkWalker {

struct Entry {
    std::string path; // the listed folder's index path, "/", the name
    std::string name; // as the file system returns it
    bool isDirectory = false;
    bool isSymlink = false;
    bool isHidden = false;  // the name starts with "."
    bool isPackage = false; // a folder whose extension is in packageExtensions()
    bool isSpecial = false; // a named pipe, a socket or a device: its name alone is indexed
    Date modified;
    std::int64_t size = 0; // data length; 0 for folders
    int depth = 1;         // 1 directly inside the root

    friend bool operator==(const Entry&, const Entry&) = default;
};

enum class Decision {
    descend, // go on, and walk into this folder
    skip,    // go on, but leave this entry's contents alone
    stop,    // end the whole walk now
};

// Lower-case extensions of folders that are visited as one item and never walked into.
const std::set<std::string>& packageExtensions();

// True when a folder of this name is a package: the text after its last "." (a
// dot that is not the first character), lower-cased, is a package extension.
bool isPackageName(const std::string& name);

using UnreadableHandler = std::function<void(const std::string& folderPath)>;
using Visitor = std::function<Decision(const Entry& entry)>;

// Calls `visit` for every entry below `root` (not the root itself) and
// `unreadable` once for every folder that cannot be opened or listed, with its
// index path. `openPath` opens the root when it differs from the reported path
// (the root as configured, possibly through a link). Every folder is listed
// completely before its subfolders; the subfolder listed last is walked first;
// one folder is listed at a time, each opened from its parent (so a tree deeper than
// PATH_MAX is walked whole). Symbolic links are never walked into, nor are
// folders swapped for something else after their parent was listed. Returns
// false when a visit answered `stop`, true when the tree was exhausted.
bool walk(const std::string& root, const std::optional<std::string>& openPath,
          const UnreadableHandler& unreadable, const Visitor& visit);

// The same walk over a given reader (tests use one that fails on purpose).
bool walk(FolderReader& reader, const std::string& root, const std::optional<std::string>& openPath,
          const UnreadableHandler& unreadable, const Visitor& visit);

} // namespace BulkWalker
} // namespace tarvello
