/*
 * Builds a record from a path, deriving what the caller leaves out; the extension always comes
 * from the path, even when a name is given.
 */
#include "Index/FileRecord.h"

#include "Support/Paths.h"

namespace tarvello {

FileRecord FileRecord::make(std::string path, std::int64_t size, Date modified, bool isDirectory,
                            std::optional<std::string> name, std::optional<FileKind> kind) {
    FileRecord record;
    record.ext = paths::lowercasedExtension(paths::lastComponent(path));
    record.name = name ? std::move(*name) : paths::lastComponent(path);
    record.kind = kind ? *kind : fileKind::kindFor(record.ext, isDirectory);
    record.size = size;
    record.modified = modified;
    // Moved last, because the extension and name above are read from it.
    record.path = std::move(path);
    return record;
}

} // namespace tarvello
