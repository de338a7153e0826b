#include "Platform/Linux/InotifyWatcher.h"

#include "Platform/Linux/LinuxFolderReader.h"
#include "Platform/Linux/MountTable.h"

#include "Indexing/EventCounter.h"
#include "Indexing/MountEntry.h"
#include "Support/Concurrency.h"
#include "Support/Paths.h"
#include "Support/SystemFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_EXCL_UNLINK;
// What a lookout needs to see: a folder on the way to a root made or moved in, its
// rights changed (a root that could not be read may be read now), and the lookout's
// own end. Added to whatever the folder's watch already asks for, as the folder may
// also be watched as part of another root's tree.
constexpr std::uint32_t lookoutMask =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// Links followed on the way before a path counts as a loop, as the kernel counts them.
constexpr int maxLinksFollowed = 40;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The nearest folder above the path that is there ("/" at the latest).
std::string nearestFolderAbove(const std::string& path) {
    std::string folder = paths::parent(path);
    while (folder != "/" && !isFolder(folder))
        folder = paths::parent(folder);
    return folder;
}

// Where a path leads, every link resolved; nothing when it cannot be resolved, and
// `nowhere` set when that is because the path, or a link's target, is not there.
std::optional<std::string> whereLeads(const std::string& path, bool& nowhere) {
    nowhere = false;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        nowhere = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Where a path leads as far as it can be followed: its links resolved up to the first
// part that is missing, cannot be looked into or loops, and the rest as written. For a
// path that can be resolved whole, what `realpath` gives. A root that cannot be followed
// to its end is looked out for from the last folder reached on its way.
std::string followedAsFarAsPossible(const std::string& path) {
    std::deque<std::string> rest; // the parts still to follow, in order
    const auto pushFront = [&rest](std::string_view parts) {
        std::vector<std::string> split;
        for (std::size_t start = 0; start <= parts.size();) {
            const std::size_t slash = std::min(parts.find('/', start), parts.size());
            if (slash > start) split.emplace_back(parts.substr(start, slash - start));
            start = slash + 1;
        }
        rest.insert(rest.begin(), split.begin(), split.end());
    };
    pushFront(path);
    std::string reached = "/";
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            reached = paths::parent(reached);
            continue;
        }
        std::string next = paths::join(reached, part);
        struct stat info {};
        std::string target;
        bool followed = ::lstat(next.c_str(), &info) == 0;
        if (followed && S_ISLNK(info.st_mode)) {
            std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
            const ssize_t length = ::readlink(next.c_str(), buffer.data(), buffer.size());
            followed =
                ++links <= maxLinksFollowed && length > 0 && static_cast<std::size_t>(length) < buffer.size();
            if (followed) target.assign(buffer.data(), static_cast<std::size_t>(length));
        }
        if (!followed) {
            // The rest as written, after the part that could not be followed.
            for (const std::string& unfollowed : rest)
                next = paths::join(next, unfollowed);
            return paths::standardize(next);
        }
        if (target.empty()) {
            reached = std::move(next);
            continue;
        }
        if (target.front() == '/') reached = "/";
        pushFront(target);
    }
    return reached;
}

// Each mount's identifier and where it is mounted.
std::map<int, std::string> mountPoints(int tableFd) {
    std::map<int, std::string> points;
    for (MountEntry& entry : MountEntry::parseTable(mountTable::readAll(tableFd)))
        points.emplace(entry.mountID, std::move(entry.mountPoint));
    return points;
}

// Whether a root's tree is refused: the root leads into a folder whose files the kernel
// makes up (a link pointed at /proc, /sys or /dev), and is refused as the same path typed is.
bool refusedTree(const std::string& real) {
    return systemFolders::holding(real).has_value();
}

} // namespace

InotifyWatcher::InotifyWatcher(Options options)
    : options_(std::move(options)),
      counter_(options_.counter ? options_.counter : std::make_shared<EventCounter>()) {}

InotifyWatcher::~InotifyWatcher() {
    stop();
}

void InotifyWatcher::start() {
    if (options_.paths.empty() || running_) return;
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) return; // no watching, and nothing to report: the engine simply gets no events
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        ::close(inotifyFd_);
        inotifyFd_ = -1;
        return;
    }

    roots_.clear();
    for (const auto& path : options_.paths)
        roots_.push_back({path, followedAsFarAsPossible(path)});
    {
        std::lock_guard hold(readyLock_);
        ready_ = false;
    }
    queue_ = std::make_unique<SerialQueue>(queueLabel, QueuePriority::utility);
    SerialQueue* queue = queue_.get();
    flush_ =
        std::make_unique<DelayedWork>([queue](std::function<void()> work) { queue->async(std::move(work)); });
    running_ = true;

    if (options_.since != sinceNow) {
        // Nothing of what happened before now can be replayed: the first batch asks
        // for the full walk that catches up instead.
        counter_->advance(options_.since);
        for (const auto& root : roots_)
            add(root.real, EventBatch::historyLost);
        queue_->async([this] { deliver(); });
    }
    reader_ = std::thread([this] { run(); });
}

void InotifyWatcher::stop() {
    if (!running_) return;
    std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    reader_.join();
    if (mountsFd_ >= 0) ::close(mountsFd_);
    mountsFd_ = -1;
    mounts_.clear();
    folderReader_.reset(); // lets go of the folders it held
    flush_.reset();        // drops a delivery not yet handed to the queue
    queue_.reset();        // runs what the queue already holds, then ends its thread
    ::close(inotifyFd_);
    ::close(wakeFd_);
    inotifyFd_ = -1;
    wakeFd_ = -1;
    {
        std::lock_guard hold(watchLock_);
        folders_.clear();
        watches_.clear();
        rootWatches_.clear();
    }
    {
        std::lock_guard hold(pendingLock_);
        pending_.clear();
        pendingIndex_.clear();
    }
    lookouts_.clear();
    lookoutOf_.clear();
    {
        std::lock_guard hold(readyLock_);
        ready_ = false;
    }
    running_ = false;
}

bool InotifyWatcher::waitUntilWatching(double seconds) {
    if (!running_) return false;
    std::unique_lock hold(readyLock_);
    return readyChanged_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return ready_; });
}

std::size_t InotifyWatcher::watchedFolderCount() const {
    std::lock_guard hold(watchLock_);
    return folders_.size();
}

void InotifyWatcher::run() {
    // The mounts as they are before anything is watched: a mount made meanwhile is a change.
    // Opened on this thread, so the table is of the mounts the watches see.
    mountsFd_ = mountTable::open();
    if (mountsFd_ >= 0) mounts_ = mountPoints(mountsFd_);
    for (std::size_t root = 0; root < roots_.size(); ++root) {
        if (!refusedTree(roots_[root].real)) watchTree(roots_[root].real, true);
        keepRootInSight(root, false);
    }
    {
        std::lock_guard hold(readyLock_);
        ready_ = true;
    }
    readyChanged_.notify_all();

    alignas(inotify_event) char buffer[65536];
    for (;;) {
        // A table that cannot be followed (-1) is passed over by poll.
        pollfd fds[3] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {mountsFd_, POLLPRI, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[2].revents & (POLLPRI | POLLERR)) mountsChanged();
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            continue;
        }
        for (;;) {
            ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // EAGAIN: all read
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
}

bool InotifyWatcher::watchTree(const std::string& folder, bool isRoot) {
    if (!folderReader_) folderReader_ = std::make_unique<LinuxFolderReader>();
    LinuxFolderReader& reader = *folderReader_;
    struct Folder {
        std::string path;
        std::optional<FileIdentity> identity; // what its parent listed; none for `folder`
    };
    bool heldSomething = false;
    std::vector<Folder> stack{{folder, std::nullopt}};
    FolderItem item;
    while (!stack.empty()) {
        Folder current = std::move(stack.back());
        stack.pop_back();
        const bool top = !current.identity;
        // Each folder is opened from its parent, so no depth is too deep; only a root
        // may be reached through a link.
        const bool opened = !top     ? reader.open(current.path, current.identity)
                            : isRoot ? reader.open(current.path, std::nullopt)
                                     : reader.openRefusingLink(current.path);
        // A folder that cannot be watched (gone, unreadable, or the user's limit of
        // watches reached) is passed over; the next full walk finds its changes.
        if (!opened) continue;
        // The watch goes on the folder just opened, through its descriptor: no path
        // length matters, and nothing swapped in meanwhile is watched instead.
        const std::string opening = "/proc/self/fd/" + std::to_string(reader.descriptor());
        int watch = ::inotify_add_watch(inotifyFd_, opening.c_str(), watchMask);
        if (watch < 0 && errno == ENOENT) // no /proc: by the path, as far as it reaches
            watch = ::inotify_add_watch(inotifyFd_, current.path.c_str(),
                                        watchMask | (isRoot && top ? 0u : IN_DONT_FOLLOW));
        if (watch < 0) continue;
        {
            std::lock_guard hold(watchLock_);
            auto known = folders_.find(watch);
            // The same folder reached by a second way (a bind mount): watched once.
            if (known != folders_.end() && known->second != current.path) continue;
            folders_[watch] = current.path;
            watches_[current.path] = watch;
            if (isRoot && top) rootWatches_.insert(watch);
        }
        while (reader.next(item) == FolderReader::Next::item) {
            if (top) heldSomething = true;
            if (!item.isDirectory || item.isSymlink) continue;
            std::string child = paths::join(current.path, item.name);
            if (options_.watchFolder && !options_.watchFolder(child)) continue;
            stack.push_back({std::move(child), item.identity});
        }
        reader.close();
    }
    reader.finish(); // nothing stays open, so a drive can still be unmounted
    return heldSomething;
}

void InotifyWatcher::unwatchTree(const std::string& folder, const std::vector<std::string>& keep) {
    const auto kept = [&keep](const std::string& path) {
        return std::any_of(keep.begin(), keep.end(),
                           [&path](const std::string& tree) { return paths::isSameOrUnder(path, tree); });
    };
    if (kept(folder)) return;
    std::lock_guard hold(watchLock_);
    auto drop = [&](std::map<std::string, int>::iterator it) {
        // A folder that is also a lookout keeps its watch for that.
        if (!lookouts_.count(it->second)) ::inotify_rm_watch(inotifyFd_, it->second);
        folders_.erase(it->second);
        rootWatches_.erase(it->second);
        return watches_.erase(it);
    };
    if (auto own = watches_.find(folder); own != watches_.end()) drop(own);
    // Every path below the folder (below "/", every other path).
    const std::string from = paths::rangeStart(folder);
    const std::string to = paths::rangeEnd(folder);
    for (auto it = watches_.lower_bound(from); it != watches_.end() && it->first < to;)
        it = kept(it->first) ? std::next(it) : drop(it);
}

bool InotifyWatcher::insideWatchedTree(const std::string& folder) const {
    if (folder == "/") return false;
    {
        std::lock_guard hold(watchLock_);
        if (!watches_.count(paths::parent(folder))) return false;
    }
    return !options_.watchFolder || options_.watchFolder(folder);
}

bool InotifyWatcher::watched(const std::string& folder) const {
    std::lock_guard hold(watchLock_);
    return watches_.count(folder) != 0;
}

bool InotifyWatcher::watchedAsRoot(const std::string& root) const {
    std::lock_guard hold(watchLock_);
    auto it = watches_.find(root);
    return it != watches_.end() && rootWatches_.count(it->second) != 0;
}

void InotifyWatcher::keepRootInSight(std::size_t root, bool report) {
    const std::string given = roots_[root].given;
    if (given == "/") return; // always there, and no link
    // Each look is taken again once the watches are in place, so a folder made or a
    // link re-pointed between the look and the watch is not missed; a path changed
    // over and over ends the looking after a few rounds, and its next change is seen
    // anyway.
    for (int round = 0; round < 8; ++round) {
        bool nowhere = false;
        const std::optional<std::string> leadsTo = whereLeads(given, nowhere);
        // A path that cannot be followed to its end (a part missing, or one this user may
        // not look into) reaches as far as it can be followed: the lookout above that place
        // sees the part made, or its rights changed.
        const std::string reaches = leadsTo ? *leadsTo : followedAsFarAsPossible(given);
        if (reaches != roots_[root].real || nowhere) {
            // The path leads to another folder now (a link re-pointed, or a link and a
            // folder swapped), or nowhere: the tree it led to is no longer the root.
            dropRootTree(root, report);
            std::lock_guard hold(watchLock_);
            roots_[root].real = reaches;
        }
        const std::string real = roots_[root].real;
        const bool refused = refusedTree(real);
        if (leadsTo == real && !refused && !watchedAsRoot(real) && isFolder(real)) {
            // What the new folder already holds is found by the full rescan.
            watchTree(real, true);
            if (report) add(real, EventBatch::rootChanged);
        }
        const bool watched = watchedAsRoot(real);
        const std::string fromGiven = nearestFolderAbove(given);
        const std::string fromReal = nearestFolderAbove(real);
        setLookout({root, Sight::given}, fromGiven);
        setLookout({root, Sight::real}, fromReal);
        bool nowhereNow = false;
        if (whereLeads(given, nowhereNow) == leadsTo && nearestFolderAbove(given) == fromGiven &&
            nearestFolderAbove(real) == fromReal &&
            (watched || refused || leadsTo != real || !isFolder(real)))
            return;
    }
}

void InotifyWatcher::dropRootTree(std::size_t root, bool report) {
    const std::string old = roots_[root].real;
    if (!watchedAsRoot(old)) return;
    // What other roots still need of the old tree keeps its watches: the tree of a root
    // that lies inside it (or is the same folder), and all of it when it lies inside the
    // tree of a root above it (a link into a folder another root holds). Only the old
    // folder's mark as a root's top goes, unless another root leads there too.
    std::vector<std::string> kept;
    bool stillRoot = false;
    for (std::size_t other = 0; other < roots_.size(); ++other) {
        const std::string& real = roots_[other].real;
        if (other == root || !paths::isSameOrUnder(real, old) || !watchedAsRoot(real)) continue;
        kept.push_back(real);
        stillRoot = stillRoot || real == old;
    }
    if (insideWatchedTree(old)) kept.push_back(old);
    unwatchTree(old, kept);
    if (!stillRoot) {
        std::lock_guard hold(watchLock_);
        if (auto it = watches_.find(old); it != watches_.end()) rootWatches_.erase(it->second);
    }
    if (report) add(old, EventBatch::rootChanged);
}

const std::string& InotifyWatcher::sought(const SightLine& line) const {
    const Root& root = roots_[line.first];
    return line.second == Sight::given ? root.given : root.real;
}

void InotifyWatcher::setLookout(const SightLine& line, const std::string& folder) {
    auto current = lookoutOf_.find(line);
    if (current != lookoutOf_.end() && current->second.folder == folder &&
        lookouts_.count(current->second.watch))
        return;
    // A folder this user may not read cannot be watched: the lookout goes up to the
    // nearest folder that can be, where a change of the folder's rights is seen, and
    // comes down again at the next look once it can.
    std::string from = folder;
    int watch = ::inotify_add_watch(inotifyFd_, from.c_str(), lookoutMask);
    while (watch < 0 && errno == EACCES && from != "/") {
        from = paths::parent(from);
        watch = ::inotify_add_watch(inotifyFd_, from.c_str(), lookoutMask);
    }
    if (current != lookoutOf_.end()) {
        const int old = current->second.watch;
        lookoutOf_.erase(current);
        if (old != watch) releaseLookout(old);
    }
    if (watch < 0) return; // not watchable: the root comes back unseen, as before
    lookouts_.insert(watch);
    lookoutOf_[line] = {watch, from};
}

void InotifyWatcher::releaseLookout(int watch) {
    for (const auto& [line, lookout] : lookoutOf_)
        if (lookout.watch == watch) return;
    if (lookouts_.erase(watch) == 0) return;
    bool inTree = false;
    {
        std::lock_guard hold(watchLock_);
        inTree = folders_.count(watch) != 0;
    }
    if (!inTree) ::inotify_rm_watch(inotifyFd_, watch);
}

bool InotifyWatcher::handleLookout(const inotify_event& event) {
    if (!lookouts_.count(event.wd)) return false;
    std::vector<std::pair<SightLine, std::string>> lines; // each with the folder it looks out from
    for (const auto& [line, lookout] : lookoutOf_)
        if (lookout.watch == event.wd) lines.emplace_back(line, lookout.folder);
    std::set<std::size_t> roots; // each root looked at once, in order
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // The lookout itself went away: look out from further up.
        if (event.mask & IN_IGNORED) lookouts_.erase(event.wd);
        for (const auto& [line, folder] : lines) {
            lookoutOf_.erase(line);
            roots.insert(line.first);
        }
        releaseLookout(event.wd);
    } else if ((event.mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) && event.len != 0 &&
               event.name[0] != '\0') {
        // Something arrived, or its rights changed, on the way to the root's path or to
        // the folder it leads to.
        for (const auto& [line, folder] : lines)
            if (paths::isSameOrUnder(sought(line), paths::join(folder, event.name))) roots.insert(line.first);
    }
    for (std::size_t root : roots)
        keepRootInSight(root, true);
    return true;
}

void InotifyWatcher::mountsChanged() {
    std::map<int, std::string> now = mountPoints(mountsFd_);
    std::set<std::string> changed; // where a mount was made or ended
    for (const auto& [id, point] : now)
        if (auto before = mounts_.find(id); before == mounts_.end() || before->second != point)
            changed.insert(point);
    for (const auto& [id, point] : mounts_)
        if (!now.count(id)) changed.insert(point);
    mounts_ = std::move(now);
    for (const std::string& point : changed) {
        // A folder in a watched tree shows what the mount put there, or what it covered:
        // its watches are on what it showed before.
        if (!insideWatchedTree(point)) continue;
        unwatchTree(point);
        watchTree(point, false);
        add(point, EventBatch::mustScanSubDirs | EventBatch::itemIsDir);
    }
    for (std::size_t root = 0; root < roots_.size(); ++root) {
        const Root& looked = roots_[root];
        if (std::any_of(changed.begin(), changed.end(), [&looked](const std::string& point) {
                return paths::isSameOrUnder(looked.given, point) || paths::isSameOrUnder(looked.real, point);
            }))
            lookAgain(root);
    }
}

void InotifyWatcher::lookAgain(std::size_t root) {
    // The lookouts may watch folders a mount now covers, or the mounted folders it left.
    for (Sight sight : {Sight::given, Sight::real}) {
        auto lookout = lookoutOf_.find({root, sight});
        if (lookout == lookoutOf_.end()) continue;
        const int watch = lookout->second.watch;
        lookoutOf_.erase(lookout);
        releaseLookout(watch);
    }
    dropRootTree(root, true);
    keepRootInSight(root, true);
}

std::uint32_t InotifyWatcher::flagsFor(std::uint32_t mask, bool isRoot) {
    if (mask & IN_Q_OVERFLOW) return EventBatch::mustScanSubDirs | EventBatch::kernelDropped;
    if (mask & IN_IGNORED) return 0;
    if (mask & IN_UNMOUNT) return isRoot ? EventBatch::rootChanged : EventBatch::mustScanSubDirs;
    // Below a root the parent's notice already tells of a folder deleted or moved.
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return isRoot ? std::uint32_t{EventBatch::rootChanged} : 0u;
    std::uint32_t flags = 0;
    if (mask & IN_CREATE) flags |= EventBatch::itemCreated;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= EventBatch::itemRenamed;
    if (mask & IN_DELETE) flags |= EventBatch::itemRemoved;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= EventBatch::itemModified;
    if (mask & IN_ATTRIB) flags |= EventBatch::itemMetadata;
    if (flags == 0) return 0;
    return flags | ((mask & IN_ISDIR) ? EventBatch::itemIsDir : EventBatch::itemIsFile);
}

void InotifyWatcher::handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
        // A root made again or re-pointed meanwhile went unseen too; then the kernel
        // dropped notices of every watch: each root is rescanned where it leads now.
        for (std::size_t root = 0; root < roots_.size(); ++root)
            keepRootInSight(root, false);
        for (const auto& root : roots_)
            add(root.real, flagsFor(event.mask, true));
        return;
    }
    handleLookout(event);
    std::string folder;
    bool isRoot = false;
    {
        std::lock_guard hold(watchLock_);
        auto it = folders_.find(event.wd);
        if (it == folders_.end()) return; // a watch already dropped
        folder = it->second;
        isRoot = rootWatches_.count(event.wd) != 0;
        if (event.mask & IN_IGNORED) {
            if (auto byPath = watches_.find(folder); byPath != watches_.end() && byPath->second == event.wd)
                watches_.erase(byPath);
            folders_.erase(it);
            rootWatches_.erase(event.wd);
            return;
        }
    }

    std::uint32_t flags = flagsFor(event.mask, isRoot);
    if (event.mask & (IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF)) {
        if (flags) add(folder, flags);
        if (isRoot && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
            // The folder at the root's path is gone (a moved one is no longer the
            // root): its watches end, and the lookout waits for the root to return.
            unwatchTree(folder);
            for (std::size_t root = 0; root < roots_.size(); ++root)
                if (roots_[root].real == folder) keepRootInSight(root, true);
            return;
        }
        // What was mounted below a root is gone; the folder beneath it is what the
        // path shows now.
        if ((event.mask & IN_UNMOUNT) && !isRoot && (!options_.watchFolder || options_.watchFolder(folder)))
            watchTree(folder, false);
        return;
    }
    if (flags == 0 || event.len == 0 || event.name[0] == '\0')
        return; // the folder itself: its parent reports it

    const std::string path = paths::join(folder, event.name);
    const bool isDirectory = (event.mask & IN_ISDIR) != 0;
    if (isDirectory && (event.mask & IN_MOVED_FROM)) unwatchTree(path);
    if (isDirectory && (event.mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) &&
        (!options_.watchFolder || options_.watchFolder(path))) {
        // What the new folder held before its watch existed was never reported; nor was
        // what a folder holds that could not be read when it was listed, and may be read
        // now that its rights changed.
        const bool arrived = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        if ((arrived || !watched(path)) && watchTree(path, false)) flags |= EventBatch::mustScanSubDirs;
    }
    add(path, flags);
}

void InotifyWatcher::add(const std::string& path, std::uint32_t flags) {
    const std::uint64_t id = counter_->next();
    bool first = false;
    {
        std::lock_guard hold(pendingLock_);
        first = pending_.empty();
        auto [it, inserted] = pendingIndex_.try_emplace(path, pending_.size());
        if (inserted) {
            pending_.push_back({path, flags, id});
        } else {
            // Several notices of one path within a batch become one event.
            pending_[it->second].flags |= flags;
            pending_[it->second].id = id;
        }
    }
    if (first && flush_) {
        const auto delay = std::chrono::milliseconds(static_cast<long long>(options_.latency * 1000.0));
        flush_->schedule(delay, [this] { deliver(); });
    }
}

void InotifyWatcher::deliver() {
    std::vector<Pending> taken;
    {
        std::lock_guard hold(pendingLock_);
        taken.swap(pending_);
        pendingIndex_.clear();
    }
    if (taken.empty()) return;
    std::vector<std::string> paths;
    std::vector<std::uint32_t> flags;
    std::vector<std::uint64_t> ids;
    paths.reserve(taken.size());
    flags.reserve(taken.size());
    ids.reserve(taken.size());
    for (auto& event : taken) {
        paths.push_back(std::move(event.path));
        flags.push_back(event.flags);
        ids.push_back(event.id);
    }
    std::vector<std::string> roots;
    {
        std::lock_guard hold(watchLock_);
        for (const auto& root : roots_)
            roots.push_back(root.real);
    }
    EventBatch batch = EventBatch::classify(paths, flags, ids, roots);
    if (options_.handler) options_.handler(batch);
}

std::unique_ptr<FileWatcher> FileWatcher::system(Options options) {
    return std::make_unique<InotifyWatcher>(std::move(options));
}

} // namespace tarvello
