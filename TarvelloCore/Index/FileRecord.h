#pragma once
// One indexed file or folder.

#include "Query/FileKind.h"
#include "Support/Date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello {

struct FileRecord {
    std::string path;      // absolute, no trailing slash
    std::string name;      // as shown, normally the last path component
    std::string ext;       // lower-cased extension without the dot, "" when none
    FileKind kind = FileKind::other;
    std::int64_t size = 0; // bytes
    Date modified;

    // Name, extension and kind are derived from the path when not given.
    static FileRecord make(std::string path, std::int64_t size, Date modified, bool isDirectory = false,
                           std::optional<std::string> name = std::nullopt,
                           std::optional<FileKind> kind = std::nullopt);

    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

} // namespace tarvello
