/*
 * Tells deleted files from files that are merely out of reach by comparing devices: a root's with
 * its parent folder's, or with the one the index recorded for it. A differing recorded device is
 * not proof by itself, so it is paired with a check that the folder lists nothing.
 */
#include "Indexing/ScannerReach.h"

#include "Index/FileIndex.h"
#include "Indexing/Scanner.h"
#include "Indexing/ScannerSystem.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/SystemFolders.h"

#include <algorithm>

namespace tarvello::Scanner {

namespace detail {

bool leadsIntoSystemFolder(const std::string& root) {
    const std::optional<std::string> real = fileio::realPath(root);
    return real && systemFolders::holding(*real);
}

bool inReach(const std::string& root, const std::optional<FileIdentity>& own, const ScanConfig& config,
             FolderReader& reader) {
    // updateOne dereferences the identity after a true answer, so an empty one has to be refused
    // here.
    if (!own) return false;
    const bool drive =
        std::any_of(config.namesOnlyRoots.begin(), config.namesOnlyRoots.end(),
                    [&](const std::string& folder) { return paths::standardize(folder) == root; });
    if (!drive || root == "/") return true;
    const std::optional<FileIdentity> holder = reader.identity(paths::parent(root));
    // A parent that cannot be identified does not count against the drive.
    return !holder || holder->device != own->device;
}

bool emptiedByUnmount(const std::string& root, const FileIdentity& now, FileIndex& index) {
    const std::optional<std::uint64_t> readFrom = index.rootDevice(root);
    return readFrom && *readFrom != now.device;
}

bool listsNothing(const std::string& folder, FolderReader& reader) {
    if (!reader.open(folder, std::nullopt)) return false;
    FolderItem item;
    // One call settles it: an entry, or any result other than `end`, means not empty.
    const bool empty = reader.next(item) == FolderReader::Next::end;
    reader.close();
    reader.finish();
    return empty;
}

} // namespace detail

bool outOfReach(const std::string& path, FileIndex& index, const Environment& environment) {
    detail::System system(environment);
    for (std::string folder = paths::parent(path); !folder.empty(); folder = paths::parent(folder)) {
        const std::optional<std::uint64_t> readFrom = index.rootDevice(folder);
        if (readFrom) {
            const std::optional<FileIdentity> now = system.reader().identity(folder);
            // The folder is listed only when its device differs from the recorded one.
            return !now || (now->device != *readFrom && detail::listsNothing(folder, system.reader()));
        }
        // Tested after the lookup, so a device recorded for "/" itself still counts.
        if (folder == "/") break;
    }
    return false;
}

} // namespace tarvello::Scanner
