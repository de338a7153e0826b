/*
 * Works out an entry's row fields from its path, the flags passed in and the configuration,
 * keeping no state between calls.
 */
#include "Indexing/ScannerEntries.h"

#include "Indexing/ScanRules.h"
#include "Support/Paths.h"

namespace tarvello::Scanner::detail {

FileKind kindOf(const std::string& path, const std::string& extension, bool directoryLike, bool isLink,
                bool special, const ScanConfig& config) {
    // A plain folder goes straight to the extension table, while a link is tested even when it
    // leads to a folder.
    if (!special && (isLink || !directoryLike) && ScanRules::isApplication(path, config))
        return FileKind::app;
    return fileKind::kindFor(extension, directoryLike);
}

FileIndex::Contents contentsOf(const std::string& path, bool directoryLike, const ScanConfig& config) {
    if (directoryLike) return FileIndex::Contents::none;
    if (!config.indexContents) return FileIndex::Contents::off;
    return config.readsContent(path) && ScanRules::isOnDisk(path) ? FileIndex::Contents::read
                                                                  : FileIndex::Contents::unread;
}

std::optional<std::string> rootHolding(const std::string& path, const ScanConfig& config) {
    for (const auto& root : config.roots) {
        std::string rootPath = paths::standardize(root);
        // The configured order decides between nested roots: with /a listed before /a/b, the path
        // /a/b/c gives /a.
        if (paths::isSameOrUnder(path, rootPath)) return rootPath;
    }
    return std::nullopt;
}

} // namespace tarvello::Scanner::detail
