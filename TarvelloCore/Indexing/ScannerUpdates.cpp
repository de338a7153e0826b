#include "Indexing/ScannerUpdates.h"

#include "Index/AlternateNames.h"
#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Indexing/BulkWalker.h"
#include "Indexing/ContentExtractor.h"
#include "Indexing/ScanRules.h"
#include "Indexing/ScannerEntries.h"
#include "Indexing/ScannerReach.h"
#include "Platform/FolderReader.h"
#include "Support/PathRanges.h"
#include "Support/Paths.h"

#include <set>
#include <string_view>
#include <sys/stat.h>

namespace tarvello::Scanner {

namespace detail {

void updateOne(const std::string& path, const ScanConfig& config, FileIndex& index,
               const ContentExtractor& extractor, const OnIndexed& onIndexed, System& system,
               const ShouldCancel& shouldCancel) {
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

} // namespace detail

using detail::System;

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
            detail::updateOne(path, config_, index_, extractor_, onIndexed_, system_, shouldCancel_);
        } catch (const detail::Cancelled&) {
            return stop();
        } catch (const std::exception&) {
            complete_ = false;
            detail::closeBatchQuietly(index_);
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
    detail::updateOne(path, config, index, extractor, onIndexed, system);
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

} // namespace tarvello::Scanner
