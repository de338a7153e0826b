// The walks: every folder to search listed and its rows written, with the removal of what
// the walk did not meet; a rescan walks the folders that changed.

#include "Indexing/Scanner.h"

#include "Index/AlternateNames.h"
#include "Index/BackgroundCheckpoint.h"
#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Index/KnownFiles.h"
#include "Indexing/BulkWalker.h"
#include "Indexing/ContentExtractor.h"
#include "Indexing/ScanRules.h"
#include "Indexing/ScannerEntries.h"
#include "Indexing/ScannerReach.h"
#include "Indexing/ScannerSystem.h"
#include "Indexing/ScannerUpdates.h"
#include "Indexing/WalkHandoff.h"
#include "Platform/FolderReader.h"
#include "Support/Paths.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sys/stat.h>
#include <thread>

namespace tarvello::Scanner {

using namespace detail;

namespace {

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

} // namespace tarvello::Scanner
