#pragma once
// Follows file-system changes under the indexed roots and hands them on in
// classified batches (EventBatch), coalesced over a short latency, on the
// watcher's own serial queue "llc.tidemarrow.tarvello.fsevents".
//
// Event paths are real paths (links resolved); the scanner maps them back to the
// roots' configured form. Event identifiers come from the shared EventCounter.
// A watcher asked to start from a stored identifier cannot replay what happened
// while nobody watched: it starts from now and its first batch asks for a full
// rescan, so that the walk catches up instead.
//
// start() and stop() are called on one thread (the main thread); the handler runs
// on the watcher's queue and must only hand the batch on. After stop() returns the
// handler is not called again.

#include "Indexing/EventBatch.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarvello {

class EventCounter;
class VolumeIdentifiers;

class FileWatcher {
  public:
    using Handler = std::function<void(const EventBatch& batch)>;
    // Decides whether a folder (a real path) below a root is watched; folders the
    // index never holds need no watch.
    using FolderFilter = std::function<bool(const std::string& folder)>;

    // `since` for a watcher that starts with the changes from now on.
    static constexpr std::uint64_t sinceNow = std::numeric_limits<std::uint64_t>::max();
    static constexpr double defaultLatency = 2.0;
    static constexpr const char* queueLabel = "llc.tidemarrow.tarvello.fsevents";

    struct Options {
        std::vector<std::string> paths;        // the folders to watch (the scan roots)
        Handler handler;                       // receives each batch on the watcher's queue
        std::uint64_t since = sinceNow;        // a stored identifier, or sinceNow
        std::shared_ptr<EventCounter> counter; // hands out the event identifiers
        double latency = defaultLatency;       // seconds a batch gathers events
        FolderFilter watchFolder;              // empty: every folder
    };

    virtual ~FileWatcher() = default;
    // Starts watching; does nothing when there are no paths or it already runs.
    virtual void start() = 0;
    // Stops watching and drops events not yet delivered; nothing when not running.
    virtual void stop() = 0;

    // The volume part of the configuration fingerprint: the paths sorted, each as
    // "path|identifier" ("path|?" when its volume cannot be named), one per line.
    static std::string fingerprint(const std::vector<std::string>& paths);
    static std::string fingerprint(const std::vector<std::string>& paths, const VolumeIdentifiers& volumes);

    // The running system's watcher (not started).
    static std::unique_ptr<FileWatcher> system(Options options);
};

} // namespace tarvello
