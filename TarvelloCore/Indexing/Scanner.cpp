#include "Indexing/Scanner.h"

#include "Index/AlternateNames.h"
#include "Index/BackgroundCheckpoint.h"
#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Index/KnownFiles.h"
#include "Indexing/BulkWalker.h"
#include "Indexing/ContentExtractor.h"
#include "Indexing/ScanRules.h"
#include "Platform/AppDisplayNames.h"
#include "Platform/FolderReader.h"
#include "Support/Clock.h"
#include "Support/FileIO.h"
#include "Support/PathRanges.h"
#include "Support/Paths.h"
#include "Support/SystemFolders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace tarvello::Scanner {
namespace {

const AppDisplayNames& systemDisplayNames() {
    static const std::unique_ptr<AppDisplayNames> names = AppDisplayNames::system();
    return *names;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The environment with every empty member filled in from the running system.
class System {
  public:
    explicit System(const Environment& environment)
        : environment_(environment), uptime_(environment.uptime ? environment.uptime : steadySeconds),
          displayNames_(environment.displayNames ? environment.displayNames : &systemDisplayNames()) {}

    FolderReader& reader() {
        if (environment_.reader) return *environment_.reader;
        if (!ownReader_) ownReader_ = makeSystemFolderReader();
        return *ownReader_;
    }
    double uptime() const { return uptime_(); }
    const AppDisplayNames& displayNames() const { return *displayNames_; }

  private:
    const Environment& environment_;
    std::function<double()> uptime_;
    const AppDisplayNames* displayNames_;
    std::unique_ptr<FolderReader> ownReader_;
};

// Counts rows written into the open batch and commits it at 500 rows (once the
// walk has written 5,000 rows: at 50,000) or once 1.0 s has passed since its
// first row. Each commit costs the full-text index a new segment to be merged
// and the log a copy of every page the batch touched, so a long first walk spent
// most of its time committing; the time limit keeps new rows searchable as before.
class BatchMeter {
  public:
    BatchMeter(FileIndex& index, const System& system) : index_(index), system_(system) {}

    void rowWritten() {
        if (pending_ == 0) start_ = system_.uptime();
        ++pending_;
        const int limit = committed_ < longWalkRows ? batchRows : longWalkBatchRows;
        if (pending_ >= limit || system_.uptime() - start_ >= batchSeconds) {
            committed_ += pending_;
            pending_ = 0;
            index_.commitBatch();
        }
    }

  private:
    FileIndex& index_;
    const System& system_;
    int pending_ = 0;
    std::int64_t committed_ = 0;
    double start_ = 0;
};

// While a walk writes, the connection's page cache holds 16 MiB rather than SQLite's
// default 2,000 KiB: a batch of a long walk touches more pages of the files table, its
// indexes and the full-text segments than that, and each page that falls out is read
// back from the log. A larger cache cost more than it saved: every page of it is fresh
// memory, which the system hands over a fault at a time, while a page read back comes
// from the system's file cache. Given back however the walk ends.
class WalkCache {
  public:
    explicit WalkCache(FileIndex& index) : index_(index) { resize("PRAGMA cache_size=-16384"); }
    ~WalkCache() { resize("PRAGMA cache_size=-2000"); }
    WalkCache(const WalkCache&) = delete;
    WalkCache& operator=(const WalkCache&) = delete;

  private:
    // Only memory is at stake: a cache that cannot be resized keeps its size.
    void resize(const char* pragma) {
        try {
            index_.execute(pragma);
        } catch (const IndexError&) {
        }
    }
    FileIndex& index_;
};

// Commits a batch left open on the way out of a failing call; its own failure
// must not hide the error already on its way.
void closeBatchQuietly(FileIndex& index) {
    try {
        index.commitBatch();
    } catch (const IndexError&) {
    }
}

std::vector<std::string> firstUnreadable(std::vector<std::string> folders) {
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    if (folders.size() > ScanStats::maxUnreadable) folders.resize(ScanStats::maxUnreadable);
    return folders;
}

void addUp(ScanStats& total, const ScanStats& part) {
    total.seen += part.seen;
    total.added += part.added;
    total.updated += part.updated;
    total.unchanged += part.unchanged;
    total.removed += part.removed;
    total.withContent += part.withContent;
}

// `extension` may be lower-cased already: the kind table ignores case. A link the
// index keeps is an application (no other link is kept), so a walk and an event
// give it the same kind. A named pipe, socket or device (`special`) is never opened to
// find out whether it is an application.
FileKind kindOf(const std::string& path, const std::string& extension, bool directoryLike, bool isLink,
                bool special, const ScanConfig& config) {
    if (!special && (isLink || !directoryLike) && ScanRules::isApplication(path, config))
        return FileKind::app;
    return fileKind::kindFor(extension, directoryLike);
}

// Whether the root leads into a folder whose files the kernel makes up (a link pointed
// at /proc, /sys or /dev): such a root is refused, as the same path typed is.
bool leadsIntoSystemFolder(const std::string& root) {
    const std::optional<std::string> real = fileio::realPath(root);
    return real && systemFolders::holding(*real);
}

// Whether the root's files can be looked at now, `own` being what the root is now. A drive's
// folder on the same device as the folder that holds it is the empty folder the drive was
// mounted on, not the drive: its files are out of reach, not deleted.
bool inReach(const std::string& root, const std::optional<FileIdentity>& own, const ScanConfig& config,
             FolderReader& reader) {
    if (!own) return false;
    const bool drive =
        std::any_of(config.namesOnlyRoots.begin(), config.namesOnlyRoots.end(),
                    [&](const std::string& folder) { return paths::standardize(folder) == root; });
    if (!drive || root == "/") return true;
    const std::optional<FileIdentity> holder = reader.identity(paths::parent(root));
    return !holder || holder->device != own->device;
}

// Whether a root found listing nothing is the folder a drive is mounted on while the drive
// is away: the root's rows were read from another file system than the one the folder is on
// now (`now`). Its files are out of reach, not deleted.
bool emptiedByUnmount(const std::string& root, const FileIdentity& now, FileIndex& index) {
    const std::optional<std::uint64_t> readFrom = index.rootDevice(root);
    return readFrom && *readFrom != now.device;
}

// Whether the folder can be opened and lists nothing.
bool listsNothing(const std::string& folder, FolderReader& reader) {
    if (!reader.open(folder, std::nullopt)) return false;
    FolderItem item;
    const bool empty = reader.next(item) == FolderReader::Next::end;
    reader.close();
    reader.finish();
    return empty;
}

// The first root (standardized) that holds the path, or nothing.
std::optional<std::string> rootHolding(const std::string& path, const ScanConfig& config) {
    for (const auto& root : config.roots) {
        std::string rootPath = paths::standardize(root);
        if (paths::isSameOrUnder(path, rootPath)) return rootPath;
    }
    return std::nullopt;
}

// The roots in walking order: application-only roots first, in reverse of their
// configured order, then every other root as configured.
std::vector<std::string> walkingOrder(const ScanConfig& config) {
    std::vector<std::string> appOnly;
    std::vector<std::string> others;
    for (const auto& root : config.roots) {
        if (config.isAppOnly(paths::standardize(root)))
            appOnly.push_back(root);
        else
            others.push_back(root);
    }
    std::reverse(appOnly.begin(), appOnly.end());
    appOnly.insert(appOnly.end(), others.begin(), others.end());
    return appOnly;
}

// One entry of a walk, judged on the walking thread, on its way to the writer.
struct WalkedItem {
    bool unchanged = false; // found in the snapshot with the same modification time
    bool known = false;     // the snapshot held a time for it
    FileRecord record;      // when not unchanged
    std::optional<std::string> text;
    FileIndex::Contents contents = FileIndex::Contents::none;
};

// What a file's row says of its contents, read or not; a folder-like entry has none to read.
FileIndex::Contents contentsOf(const std::string& path, bool directoryLike, const ScanConfig& config) {
    if (directoryLike) return FileIndex::Contents::none;
    if (!config.indexContents) return FileIndex::Contents::off;
    return config.readsContent(path) && ScanRules::isOnDisk(path) ? FileIndex::Contents::read
                                                                  : FileIndex::Contents::unread;
}

// Hands chunks of walked entries from the walking thread to the writing thread,
// holding at most a few chunks so that the walk runs only a little ahead. Either
// side may ask the other to stop.
class Handoff {
  public:
    static constexpr std::size_t chunkSize = 256;
    static constexpr std::size_t maxChunks = 8;

    // False when the writer asked to stop (the chunk is dropped).
    bool push(std::vector<WalkedItem>&& chunk) {
        std::unique_lock hold(lock_);
        spaceFreed_.wait(hold, [&] { return chunks_.size() < maxChunks || stop_; });
        if (stop_) return false;
        chunks_.push_back(std::move(chunk));
        itemArrived_.notify_one();
        return true;
    }
    // False once the walk has finished and everything has been taken.
    bool pop(std::vector<WalkedItem>& chunk) {
        std::unique_lock hold(lock_);
        itemArrived_.wait(hold, [&] { return !chunks_.empty() || finished_; });
        if (chunks_.empty()) return false;
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        spaceFreed_.notify_one();
        return true;
    }
    void finish(std::exception_ptr error) {
        std::lock_guard hold(lock_);
        finished_ = true;
        error_ = error;
        itemArrived_.notify_all();
    }
    void requestStop() {
        std::lock_guard hold(lock_);
        stop_ = true;
        stopFlag_.store(true, std::memory_order_release);
        chunks_.clear();
        spaceFreed_.notify_all();
    }
    // Polled by the walk for every entry, without taking the lock.
    bool stopRequested() const { return stopFlag_.load(std::memory_order_acquire); }
    std::exception_ptr error() {
        std::lock_guard hold(lock_);
        return error_;
    }

  private:
    std::mutex lock_;
    std::condition_variable itemArrived_;
    std::condition_variable spaceFreed_;
    std::deque<std::vector<WalkedItem>> chunks_;
    bool finished_ = false;
    bool stop_ = false;
    std::atomic<bool> stopFlag_{false};
    std::exception_ptr error_;
};

// Walks one root into the index; the removal pass follows when the walk ran to
// its end over the same, readable root. True when the work was cancelled.
//
// The walk runs on a thread of its own: listing folders, judging entries, looking
// them up in the snapshot and reading text. The calling thread, the only one that
// touches the index, asks whether to stop, counts, writes and reports, entry by
// entry in walking order, so listing and writing overlap.
bool scanRoot(const std::string& root, const ScanConfig& config, FileIndex& index,
              const ContentExtractor& extractor, const Progress& progress, const ShouldCancel& shouldCancel,
              const OnIndexed& onIndexed, System& system, BatchMeter& meter, ScanStats& stats,
              std::vector<std::string>& unreadable, bool recordDevice) {
    const std::string rootPath = paths::standardize(root);
    const bool appOnly = config.isAppOnly(rootPath);
    KnownFiles known = index.knownFiles(rootPath);
    FolderReader& reader = system.reader();
    const AppDisplayNames& displayNames = system.displayNames();
    // The rows of the root that the walk did not meet are gone from it.
    const auto removeUnvisited = [&] {
        for (std::int64_t id : known.unvisited()) {
            index.beginBatch();
            index.remove(id);
            meter.rowWritten();
            ++stats.removed;
        }
    };

    if (leadsIntoSystemFolder(root)) {
        // Nothing there is walked; what the root held before is no longer under it.
        removeUnvisited();
        return false;
    }

    const std::optional<FileIdentity> before = reader.identity(root);
    bool rootUnreadable = false;
    std::int64_t listed = 0; // entries the walk met, whatever became of them
    std::vector<std::string> walkUnreadable;
    Handoff handoff;

    // MARK: the walking thread
    auto walkRoot = [&] {
        std::vector<WalkedItem> chunk;
        chunk.reserve(Handoff::chunkSize);
        auto noteUnreadable = [&](const std::string& folder) {
            if (folder == rootPath) rootUnreadable = true;
            walkUnreadable.push_back(folder);
        };
        auto visit = [&](const BulkWalker::Entry& entry) -> BulkWalker::Decision {
            ++listed;
            if (handoff.stopRequested()) return BulkWalker::Decision::stop;
            const ScanRules::Verdict verdict = ScanRules::judge(entry, config, appOnly);
            if (verdict != ScanRules::Verdict::index) return ScanRules::decision(verdict);

            const bool leaf = !entry.isDirectory || entry.isSymlink || entry.isPackage;
            const BulkWalker::Decision answer =
                leaf ? BulkWalker::Decision::skip : BulkWalker::Decision::descend;

            WalkedItem item;
            const std::optional<Date> stored = known.visit(entry.path);
            item.known = stored.has_value();
            if (stored && std::fabs(entry.modified.secondsSince(*stored)) < unchangedTolerance) {
                item.unchanged = true;
            } else {
                const bool directoryLike = entry.isDirectory || entry.isSymlink || entry.isPackage;
                item.record.path = entry.path;
                item.record.name = entry.name;
                item.record.ext = paths::lowercasedExtension(entry.name);
                item.record.kind = kindOf(entry.path, item.record.ext, directoryLike, entry.isSymlink,
                                          entry.isSpecial, config);
                item.record.size = entry.size;
                item.record.modified = entry.modified;
                // A named pipe, socket or device has nothing to read, and is never opened.
                item.contents = contentsOf(entry.path, directoryLike || entry.isSpecial, config);
                if (item.contents == FileIndex::Contents::read)
                    item.text = extractor.text(entry.path, item.record.ext, item.record.size);
            }
            chunk.push_back(std::move(item));
            if (chunk.size() >= Handoff::chunkSize) {
                if (!handoff.push(std::move(chunk))) return BulkWalker::Decision::stop;
                chunk = {};
                chunk.reserve(Handoff::chunkSize);
            }
            return answer;
        };
        std::exception_ptr error;
        try {
            BulkWalker::walk(reader, rootPath, root, noteUnreadable, visit);
            if (!chunk.empty()) handoff.push(std::move(chunk));
        } catch (...) {
            error = std::current_exception();
        }
        handoff.finish(error);
    };

    std::thread walker(walkRoot);
    // Whatever leaves this function, the walking thread is stopped and joined first.
    struct Joiner {
        Handoff& handoff;
        std::thread& thread;
        ~Joiner() {
            if (!thread.joinable()) return;
            handoff.requestStop();
            thread.join();
        }
    } joiner{handoff, walker};

    // MARK: the writing thread (the caller's)
    bool cancelled = false;
    std::optional<IndexError> failure;
    std::vector<WalkedItem> chunk;
    // The root holds something: the file system its rows are read from is recorded with the
    // first of them (a walk whose root changes under it removes nothing whatever it records).
    bool deviceSeen = !recordDevice || !before;
    while (handoff.pop(chunk)) {
        for (WalkedItem& item : chunk) {
            if (cancelled || failure) break;
            if (shouldCancel && shouldCancel()) {
                cancelled = true;
                break;
            }
            if (!deviceSeen) {
                deviceSeen = true;
                try {
                    if (index.rootDevice(rootPath) != before->device)
                        index.recordRootDevice(rootPath, before->device);
                } catch (const IndexError& error) {
                    failure = error;
                    break;
                }
            }
            ++stats.seen;
            if (progress && stats.seen % progressInterval == 0) progress(stats.seen);
            if (item.unchanged) {
                ++stats.unchanged;
                continue;
            }
            if (item.text) ++stats.withContent;
            try {
                index.beginBatch();
                index.upsert(item.record, item.text, alternateNames::forRecord(item.record, displayNames),
                             !item.known, item.contents);
                meter.rowWritten();
            } catch (const IndexError& error) {
                failure = error;
                break;
            }
            if (onIndexed) onIndexed(item.record, item.text);
            if (item.known)
                ++stats.updated;
            else
                ++stats.added;
        }
        if (cancelled || failure) handoff.requestStop();
    }
    walker.join();
    unreadable.insert(unreadable.end(), walkUnreadable.begin(), walkUnreadable.end());

    if (failure) throw *failure;
    if (auto error = handoff.error()) std::rethrow_exception(error);
    if (cancelled) return true;

    // Nothing is removed for a root that was not there, the same, all along: its
    // files are not known to be gone, only out of reach.
    const std::optional<FileIdentity> after = reader.identity(root);
    if (rootUnreadable || !before || *before != after || !inReach(rootPath, after, config, reader))
        return false;
    if (listed == 0) {
        // An empty folder on another file system than its rows: a drive that is away.
        if (emptiedByUnmount(rootPath, *after, index)) return false;
    }
    removeUnvisited();
    return false;
}

// Ends a list of updates that was told to stop.
struct Cancelled {};

// update(path:) on the system's file facts.
void updateOne(const std::string& path, const ScanConfig& config, FileIndex& index,
               const ContentExtractor& extractor, const OnIndexed& onIndexed, System& system,
               const ShouldCancel& shouldCancel = {}) {
    if (ScanRules::neverIndexed(path, config)) return;
    const std::optional<std::string> root = rootHolding(path, config);
    if (!root) return;

    // The link itself first; only a link needs a second look, at its target.
    struct stat target;
    const bool listed = ::lstat(path.c_str(), &target) == 0;
    const bool isLink = listed && S_ISLNK(target.st_mode);
    if (!listed || (isLink && ::stat(path.c_str(), &target) != 0)) {
        // A root that is gone as a whole (an unmounted drive) keeps its rows; its
        // files are out of reach, not deleted.
        const std::optional<FileIdentity> rootNow = system.reader().identity(*root);
        if (!inReach(*root, rootNow, config, system.reader())) return;
        // So does a folder to search that is the empty folder of a drive that is away.
        if (emptiedByUnmount(*root, *rootNow, index) && listsNothing(*root, system.reader())) return;
        // A large folder deleted goes a page at a time, each committed: work that asks to stop
        // waits for one page (what is left goes when the change is applied again).
        for (const pathranges::Range& range : pathranges::trees({path})) {
            while (index.removeRange(range, removalPage) == removalPage) {
                if (index.batchOpen()) {
                    index.commitBatch();
                    index.beginBatch();
                }
                if (shouldCancel && shouldCancel()) throw Cancelled();
            }
        }
        return;
    }

    const std::string name = paths::lastComponent(path);
    const bool isDirectory = S_ISDIR(target.st_mode);
    // A named pipe, socket or device: its name is indexed, and it is never opened.
    const bool isSpecial = !isDirectory && !S_ISREG(target.st_mode);
    if (isLink && (isSpecial || !ScanRules::isApplication(path, config))) return;

    // Inside an application-only root only applications count, directly in it or
    // up to two folder levels below it.
    for (const auto& configured : config.roots) {
        const std::string appRoot = paths::standardize(configured);
        if (!config.isAppOnly(appRoot) || !paths::isStrictlyUnder(path, appRoot)) continue;
        int parts = 0;
        std::string_view rest = std::string_view(path).substr(appRoot == "/" ? 1 : appRoot.size() + 1);
        while (!rest.empty()) {
            auto slash = rest.find('/');
            if (slash != 0) ++parts;
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        if (parts == 0 || parts >= 4 || isSpecial || !ScanRules::isApplication(path, config)) return;
        break;
    }

    const bool isPackage = isDirectory && BulkWalker::isPackageName(name);
    FileRecord record;
    record.path = path;
    record.name = name;
    record.ext = paths::lowercasedExtension(name);
    record.kind = kindOf(path, record.ext, isDirectory || isPackage, isLink, isSpecial, config);
    record.size = isDirectory ? 0 : static_cast<std::int64_t>(target.st_size);
    record.modified = Date(static_cast<double>(target.st_mtim.tv_sec) +
                           static_cast<double>(target.st_mtim.tv_nsec) / 1'000'000'000.0);

    std::optional<std::string> text;
    const FileIndex::Contents contents = contentsOf(path, isDirectory || isPackage || isSpecial, config);
    if (contents == FileIndex::Contents::read) {
        text = extractor.text(path, record.ext, record.size);
        // A reading given up on the way out has no text to store; the row would look whole.
        if (shouldCancel && shouldCancel()) throw Cancelled();
    }

    index.upsert(record, text, alternateNames::forRecord(record, system.displayNames()), false, contents);
    if (onIndexed) onIndexed(record, text);
}

} // namespace

namespace {

// scan(), recording the file system of each root found holding something when
// `recordDevices` says so: the roots are folders to search, not folders of one walked
// again as roots of their own.
ScanStats scanRoots(const ScanConfig& config, FileIndex& index, const ContentExtractor& extractor,
                    const Progress& progress, const ShouldCancel& shouldCancel, const OnIndexed& onIndexed,
                    const Environment& environment, bool recordDevices) {
    System system(environment);
    BatchMeter meter(index, system);
    const WalkCache cache(index);
    const BackgroundCheckpoint checkpoints(index);
    ScanStats stats;
    std::vector<std::string> unreadable;
    try {
        for (const auto& root : walkingOrder(config)) {
            if (scanRoot(root, config, index, extractor, progress, shouldCancel, onIndexed, system, meter,
                         stats, unreadable, recordDevices))
                break;
        }
    } catch (...) {
        closeBatchQuietly(index);
        throw;
    }
    stats.unreadable = firstUnreadable(std::move(unreadable));
    // A closing commit that fails loses the last rows: that is a failed scan, not
    // a complete one.
    index.commitBatch();
    return stats;
}

} // namespace

ScanStats scan(const ScanConfig& config, FileIndex& index, const ContentExtractor& extractor,
               const Progress& progress, const ShouldCancel& shouldCancel, const OnIndexed& onIndexed,
               const Environment& environment) {
    return scanRoots(config, index, extractor, progress, shouldCancel, onIndexed, environment, true);
}

ScanStats rescan(const std::vector<std::string>& subtrees, const ScanConfig& config, FileIndex& index,
                 const ContentExtractor& extractor, const Progress& progress,
                 const ShouldCancel& shouldCancel, const OnIndexed& onIndexed,
                 const Environment& environment) {
    const RootMapping mapping = rootMapping(config.roots);
    std::vector<std::string> folders;
    for (const auto& subtree : subtrees)
        for (const std::string& folder : indexPaths(subtree, mapping))
            folders.push_back(paths::standardize(folder));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<std::string> outermost;
    for (const auto& folder : folders) {
        bool nested = std::any_of(outermost.begin(), outermost.end(), [&](const std::string& kept) {
            return paths::isSameOrUnder(folder, kept);
        });
        if (!nested) outermost.push_back(folder);
    }

    System system(environment);
    ScanStats totals;
    std::vector<std::string> unreadable;
    try {
        for (const auto& folder : outermost) {
            if (shouldCancel && shouldCancel()) break;
            if (ScanRules::neverIndexed(folder, config)) continue;
            const std::optional<std::string> root = rootHolding(folder, config);
            if (!root) continue;

            // Only a real folder that a walk would enter is walked; anything else
            // is brought up to date as a single path.
            struct stat target;
            struct stat own;
            const std::string name = paths::lastComponent(folder);
            const bool walked =
                ::stat(folder.c_str(), &target) == 0 && S_ISDIR(target.st_mode) &&
                !BulkWalker::isPackageName(name) && !config.isAppOnly(*root) &&
                !(::lstat(folder.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) &&
                !(config.buildOutputNames.count(name) && ScanRules::insideProject(paths::parent(folder)));

            updateOne(folder, config, index, extractor, onIndexed, system);
            if (!walked) {
                index.commitBatch();
                continue;
            }
            ScanConfig part = config;
            part.roots = {folder};
            ScanStats partStats = scanRoots(part, index, extractor, progress, shouldCancel, onIndexed,
                                            environment, folder == *root);
            addUp(totals, partStats);
            unreadable.insert(unreadable.end(), partStats.unreadable.begin(), partStats.unreadable.end());
        }
    } catch (...) {
        closeBatchQuietly(index);
        throw;
    }
    totals.unreadable = firstUnreadable(std::move(unreadable));
    index.commitBatch();
    return totals;
}

namespace {

// Brings paths up to date one after another, on batches committed every
// `eventCommitInterval` paths; a path that fails starts the next on a fresh batch.
class PathUpdates {
  public:
    PathUpdates(const ScanConfig& config, FileIndex& index, const ContentExtractor& extractor,
                const OnIndexed& onIndexed, System& system, const ShouldCancel& shouldCancel)
        : config_(config), index_(index), extractor_(extractor), onIndexed_(onIndexed), system_(system),
          shouldCancel_(shouldCancel) {}

    // False when the work is to stop: cancelled before or while the path was read.
    bool update(const std::string& path) {
        if (shouldCancel_ && shouldCancel_()) return stop();
        try {
            index_.beginBatch();
            updateOne(path, config_, index_, extractor_, onIndexed_, system_, shouldCancel_);
        } catch (const Cancelled&) {
            return stop();
        } catch (const std::exception&) {
            complete_ = false;
            closeBatchQuietly(index_);
        }
        if (++count_ % eventCommitInterval == 0) commit();
        return true;
    }
    bool stop() {
        complete_ = false;
        return false;
    }
    // Commits what is left; whether every path was brought up to date.
    bool finish() {
        commit();
        return complete_;
    }

  private:
    void commit() {
        try {
            index_.commitBatch();
        } catch (const IndexError&) {
            complete_ = false;
        }
    }

    const ScanConfig& config_;
    FileIndex& index_;
    const ContentExtractor& extractor_;
    const OnIndexed& onIndexed_;
    System& system_;
    const ShouldCancel& shouldCancel_;
    bool complete_ = true;
    int count_ = 0;
};

} // namespace

bool update(const std::vector<std::string>& events, const ScanConfig& config, FileIndex& index,
            const ContentExtractor& extractor, const OnIndexed& onIndexed, const Environment& environment,
            const ShouldCancel& shouldCancel) {
    System system(environment);
    const RootMapping mapping = rootMapping(config.roots);
    PathUpdates updates(config, index, extractor, onIndexed, system, shouldCancel);
    std::set<std::string> handled;
    for (const auto& event : events) {
        if (shouldCancel && shouldCancel()) {
            updates.stop();
            break;
        }
        bool stopped = false;
        for (const std::string& form : indexPaths(event, mapping)) {
            // Index paths never end in "/" nor hold "." or "..".
            std::string path = paths::standardize(form);
            if (!handled.insert(path).second) continue;
            if (!updates.update(path)) {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
    }
    return updates.finish();
}

void update(const std::string& path, const ScanConfig& config, FileIndex& index,
            const ContentExtractor& extractor, const OnIndexed& onIndexed, const Environment& environment) {
    System system(environment);
    updateOne(path, config, index, extractor, onIndexed, system);
}

bool refresh(const std::vector<std::string>& indexPaths, const ScanConfig& config, FileIndex& index,
             const ContentExtractor& extractor, const OnIndexed& onIndexed, const Environment& environment,
             const ShouldCancel& shouldCancel) {
    System system(environment);
    PathUpdates updates(config, index, extractor, onIndexed, system, shouldCancel);
    for (const std::string& path : indexPaths)
        if (!updates.update(path)) break;
    return updates.finish();
}

bool outOfReach(const std::string& path, FileIndex& index, const Environment& environment) {
    System system(environment);
    for (std::string folder = paths::parent(path); !folder.empty(); folder = paths::parent(folder)) {
        const std::optional<std::uint64_t> readFrom = index.rootDevice(folder);
        if (readFrom) {
            const std::optional<FileIdentity> now = system.reader().identity(folder);
            return !now || (now->device != *readFrom && listsNothing(folder, system.reader()));
        }
        if (folder == "/") break;
    }
    return false;
}

RootMapping rootMapping(const std::vector<std::string>& roots) {
    RootMapping mapping;
    for (const auto& root : roots) {
        std::string chosen = paths::standardize(root);
        auto real = fileio::realPath(chosen);
        if (real && !systemFolders::holding(*real)) mapping.emplace_back(std::move(chosen), std::move(*real));
    }
    return mapping;
}

namespace {

// The event path in the form of one pair, or nothing when the pair's real path does not hold it.
std::optional<std::string> formUnder(const std::string& eventPath, const std::string& chosen,
                                     const std::string& real) {
    if (real == "/") {
        // Every absolute path lies under "/".
        if (eventPath.empty() || eventPath[0] != '/') return std::nullopt;
        return eventPath == "/" ? chosen : chosen + eventPath;
    }
    if (!ScanRules::isSameOrBelow(eventPath, real)) return std::nullopt;
    return chosen + eventPath.substr(real.size());
}

} // namespace

std::string indexPath(const std::string& eventPath, const RootMapping& mapping) {
    for (const auto& [chosen, real] : mapping)
        if (std::optional<std::string> form = formUnder(eventPath, chosen, real)) return *form;
    return eventPath;
}

std::vector<std::string> indexPaths(const std::string& eventPath, const RootMapping& mapping) {
    std::vector<std::string> forms;
    for (const auto& [chosen, real] : mapping) {
        std::optional<std::string> form = formUnder(eventPath, chosen, real);
        if (form && std::find(forms.begin(), forms.end(), *form) == forms.end())
            forms.push_back(std::move(*form));
    }
    if (forms.empty()) forms.push_back(eventPath);
    return forms;
}

std::string indexPath(const std::string& eventPath, const std::vector<std::string>& roots) {
    return indexPath(eventPath, rootMapping(roots));
}

std::vector<std::string> alternateNames(const FileRecord& record, const AppDisplayNames* displayNames) {
    return alternateNames::forRecord(record, displayNames ? *displayNames : systemDisplayNames());
}

} // namespace tarvello::Scanner
