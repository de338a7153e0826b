#pragma once
// What a row says of an entry, found the same way by a walk and by an update: its kind,
// whether its contents are read, and the folder to search that holds it.

#include "Index/FileIndex.h"
#include "Index/FileRecord.h"
#include "Indexing/ScanConfig.h"

#include <optional>
#include <string>

namespace tarvello::Scanner::detail {

// `extension` may be lower-cased already: the kind table ignores case. A link the
// index keeps is an application (no other link is kept), so a walk and an event
// give it the same kind. A named pipe, socket or device (`special`) is never opened to
// find out whether it is an application.
FileKind kindOf(const std::string& path, const std::string& extension, bool directoryLike, bool isLink,
                bool special, const ScanConfig& config);

// What a file's row says of its contents, read or not; a folder-like entry has none to read.
FileIndex::Contents contentsOf(const std::string& path, bool directoryLike, const ScanConfig& config);

// The first root (standardized) that holds the path, or nothing.
std::optional<std::string> rootHolding(const std::string& path, const ScanConfig& config);

} // namespace tarvello::Scanner::detail
