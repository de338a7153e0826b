#pragma once
// The file watcher on Linux, over inotify.
//
// inotify watches single folders, so every folder below the roots gets a watch of
// its own, and a folder that appears later is watched as it appears (a new folder
// that already holds something when it is first listed is reported for a rescan,
// since what came before its watch was not seen). A folder moved away loses its
// watches; one moved in is watched afresh.
//
// A reader thread turns the kernel's notices into events with our own identifiers
// and gathers them for `latency` seconds from the first one; the watcher's serial
// queue then classifies the batch and calls the handler. A lost queue (overflow)
// asks for a rescan of the roots; a root deleted, moved or unmounted raises the
// root flag (a full rescan, which removes nothing under a root it cannot reach).
//
// A root's own watch ends with the folder, so each root also has a lookout: a watch
// on its parent, or while the root is gone, on the nearest folder above it that is
// there. When the root is made again (or moved back) its tree is watched afresh and
// the root flag raised once more, so the full rescan brings the index to what the
// new folder holds.
//
// A root is the path the user gave, which may be a symbolic link; its tree is watched
// where the path leads. The lookouts keep both in sight: the folder above the path as
// given (where a link is re-pointed, or swapped for a folder or the other way round)
// and the one above the folder it leads to. When the path leads to another folder,
// or nowhere, the old tree's watches end; the new folder's tree is watched and the
// root flag raised, so the full rescan, which walks the root through its link, drops
// what is no longer under the root and finds what is. A path that cannot be followed
// to its end (a part missing, or not readable by this user) is looked out for from the
// last folder it reaches, and a lookout on a folder this user may not read goes up to
// the nearest one that can be watched; lookouts see rights change as well, so a root
// that could not be read is watched once it can be.
//
// A mount made or ended shows in no watch: the watches stay on the folders it covers or
// uncovers. The reader thread follows the mount table too; a root at or below a mount
// point that came or went is looked at afresh from its path (lookouts and all), and a
// folder inside a watched tree that a mount covers or uncovers is watched afresh and
// rescanned.
//
// Roots may overlap: a root's link may lead into another root's tree, or two links to
// one folder. Such a folder is watched once and its events name its real path (which
// the scanner applies under every root that reaches it); a root that lets go of a tree
// ends only the watches no other root needs. A root that leads into /proc, /sys or
// /dev is refused as the same path typed is: its lookouts stay, its tree is not watched.

#include "Platform/FileWatcher.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct inotify_event;

namespace tarvello {

class DelayedWork;
class EventCounter;
class LinuxFolderReader;
class SerialQueue;

class InotifyWatcher final : public FileWatcher {
  public:
    explicit InotifyWatcher(Options options);
    ~InotifyWatcher() override;

    void start() override;
    void stop() override;

    // Waits until the folders present at start are all watched; false when the
    // watcher does not run or the wait ran out first.
    bool waitUntilWatching(double seconds);
    // The number of folders watched now.
    std::size_t watchedFolderCount() const;

    // The event flags (EventBatch::Flag) for one inotify notice, by its mask and
    // whether its watch is a root's; 0 for a notice that makes no event.
    static std::uint32_t flagsFor(std::uint32_t mask, bool isRoot);

  private:
    struct Pending {
        std::string path;
        std::uint32_t flags = 0;
        std::uint64_t id = 0;
    };

    struct Root {
        std::string given; // the path as configured, links and all
        std::string real;  // the folder it leads to; while it cannot be followed to its end, as far as it can
    };
    // What a lookout keeps in sight for a root: its path as given, or the folder it leads to.
    enum class Sight { given, real };
    using SightLine = std::pair<std::size_t, Sight>; // a root's index, and what is looked for
    struct Lookout {
        int watch = -1;
        std::string folder; // as reached from the path looked for (one folder may have several names);
                            // above the one asked for while that one cannot be watched
    };

    void run();
    // Watches the folder and every folder below it; true when the folder held
    // anything when it was listed.
    bool watchTree(const std::string& folder, bool isRoot);
    // Ends the watches of the folder and of every folder below it, except those in the
    // trees of `keep`.
    void unwatchTree(const std::string& folder, const std::vector<std::string>& keep = {});
    // Whether the folder is part of a watched tree above it: its parent is watched and
    // a tree's walk enters it.
    bool insideWatchedTree(const std::string& folder) const;
    // Follows the root's path to where it leads now: a tree it no longer leads to is
    // watched no more, the tree it leads to is watched when it is not yet (raising the
    // root flag when `report`), and the lookouts go on the nearest folders above both.
    void keepRootInSight(std::size_t root, bool report);
    // Ends the watches of the tree the root led to (raising the root flag when
    // `report`); what other roots still need of it (a root inside it, or a root whose
    // tree holds it) keeps its watches.
    void dropRootTree(std::size_t root, bool report);
    bool watched(const std::string& folder) const;
    bool watchedAsRoot(const std::string& root) const;
    const std::string& sought(const SightLine& line) const;
    void setLookout(const SightLine& line, const std::string& folder);
    // Removes the lookout watch when no root needs it any more.
    void releaseLookout(int watch);
    // True when the notice was of a lookout watch (it may be a tree's watch as well).
    bool handleLookout(const inotify_event& event);
    // Reads the mount table again and follows the mounts made or ended since.
    void mountsChanged();
    // Looks at the root afresh from its path: its tree and its lookouts as they are now.
    void lookAgain(std::size_t root);
    void handle(const inotify_event& event);
    void add(const std::string& path, std::uint32_t flags);
    void deliver();

    Options options_;
    std::shared_ptr<EventCounter> counter_;
    std::vector<Root> roots_; // a root's `real` changes on the reader thread, under watchLock_

    bool running_ = false;
    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    int mountsFd_ = -1;                 // the mount table, -1 when it cannot be followed
    std::map<int, std::string> mounts_; // the reader thread's: mount identifier → mount point
    std::thread reader_;
    std::unique_ptr<LinuxFolderReader> folderReader_; // the reader thread's
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<DelayedWork> flush_;

    std::mutex pendingLock_;
    std::vector<Pending> pending_;
    std::unordered_map<std::string, std::size_t> pendingIndex_;

    // Touched by the reader thread; the lock lets watchedFolderCount() look.
    mutable std::mutex watchLock_;
    std::unordered_map<int, std::string> folders_; // watch → folder
    std::map<std::string, int> watches_;           // folder → watch
    std::set<int> rootWatches_;

    // Only the reader thread touches the lookouts while the watcher runs.
    std::unordered_set<int> lookouts_;       // the lookouts' watches
    std::map<SightLine, Lookout> lookoutOf_; // a root's line of sight → its lookout

    std::mutex readyLock_;
    std::condition_variable readyChanged_;
    bool ready_ = false;
};

} // namespace tarvello
