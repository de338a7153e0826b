#pragma once
// One batch of file-system events, sorted into what the index must do: update the
// changed paths one by one, rescan folders whose events were lost, or walk
// everything again because the history cannot be trusted.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvello {

struct EventBatch {
    // The bits of an event's flag word. The watcher of each system translates its
    // own notices into these.
    enum Flag : std::uint32_t {
        mustScanSubDirs = 0x01, // changes below the path were not reported one by one
        userDropped = 0x02,     // events were lost on our side
        kernelDropped = 0x04,   // events were lost in the kernel (a queue overflow)
        historyLost = 0x08,     // the event identifiers do not continue an earlier history
        rootChanged = 0x20,     // a watched root was deleted, moved or unmounted
        itemCreated = 0x100,
        itemRemoved = 0x200,
        itemMetadata = 0x400,
        itemRenamed = 0x800,
        itemModified = 0x1000,
        itemIsFile = 0x10000,
        itemIsDir = 0x20000,
    };

    std::vector<std::string> paths;       // every event path, as delivered and in order
    std::vector<std::string> rescanPaths; // folders to rescan; unique, ascending
    bool fullRescan = false;              // walk everything again
    std::uint64_t newest = 0;             // the largest event identifier; 0 when none came

    // Sorts one delivery: paths, flags and identifiers index for index (the lists
    // may differ in length), and the real paths of the watched roots.
    static EventBatch classify(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& flags,
                               const std::vector<std::uint64_t>& ids, const std::vector<std::string>& roots);

    friend bool operator==(const EventBatch&, const EventBatch&) = default;
};

} // namespace tarvello
