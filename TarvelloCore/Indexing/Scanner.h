#pragma once
// Brings the file index up to date with the disk: full scans of the configured
// roots, rescans of a few folders, and updates of single changed paths. Every
// operation runs on the caller's thread (the engine's index queue, the only writer
// of the index) and keeps nothing between calls.
//
// Writes go into the index's long batch, committed every 500 rows (50,000 once a
// walk has written 5,000) or 1.0 s; no call leaves a batch it opened open when it
// returns or throws.
//
// A full scan lists folders on a second thread while the calling thread writes:
// the walk's reader and the content extractor are used on that thread (one at a
// time), every other closure and every index call on the calling thread.
//
// A root that cannot be opened, that vanished during the walk or that is another
// folder or device after it (a drive pulled out, an unmount) keeps its indexed
// rows: the removal pass runs only for a root that was there, the same, from the
// first listing to the last. So does a drive (a names-only root) whose folder is on the
// device of the folder holding it: nothing is mounted there any more. So does any root
// found empty on another file system than the one its rows were read from (the index
// records it for each root a walk found holding something): the folder a drive is mounted
// on, while the drive is away. A file of such a root found missing by an update stays too.

#include "Index/FileRecord.h"
#include "Indexing/ScanConfig.h"
#include "Indexing/ScanStats.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvello {

class AppDisplayNames;
class ContentExtractor;
class FileIndex;
class FolderReader;

namespace Scanner {

// Receives the number of entries seen so far, every 500 entries.
using Progress = std::function<void(int seen)>;
// Asked before each entry the scan takes for the index is counted, and before
// each folder of a rescan; true stops the work.
using ShouldCancel = std::function<bool()>;
// Receives each record written and the text read for it, if any.
using OnIndexed = std::function<void(const FileRecord& record, const std::optional<std::string>& text)>;

// What the operations take from the system besides the index. Empty members mean
// the running system's: its folder reader, a steady clock in seconds (for the
// batch time limit) and the desktop's application names.
struct Environment {
    FolderReader* reader = nullptr;
    std::function<double()> uptime;
    const AppDisplayNames* displayNames = nullptr;
};

// (chosen, real): a root's standardized path as configured, and the same path with
// every symbolic link resolved.
using RootMapping = std::vector<std::pair<std::string, std::string>>;

inline constexpr int batchRows = 500;
// Once a walk has written this many rows, its batches hold up to `longWalkBatchRows`.
inline constexpr int longWalkRows = 5000;
inline constexpr int longWalkBatchRows = 50'000;
inline constexpr double batchSeconds = 1.0;
inline constexpr double unchangedTolerance = 0.5;
inline constexpr int progressInterval = 500;
inline constexpr int eventCommitInterval = 200;
// Rows of a folder taken out of the index in one transaction.
inline constexpr std::int64_t removalPage = 1000;

// Full scan of the configuration's roots (application-only roots first, in reverse
// order, then the others as configured). Throws IndexError when a write fails,
// after committing what was written. Returns the counts so far when cancelled;
// a cancelled root and the roots after it remove nothing.
ScanStats scan(const ScanConfig& config, FileIndex& index, const ContentExtractor& extractor,
               const Progress& progress = {}, const ShouldCancel& shouldCancel = {},
               const OnIndexed& onIndexed = {}, const Environment& environment = {});

// Rescans folders named by events (real paths or index paths): a folder reached
// through several roots is rescanned under each, nested ones are folded into their
// parents, each remaining folder is updated itself and walked as a root of its own.
// Throws IndexError; the counts of all parts are added up.
ScanStats rescan(const std::vector<std::string>& subtrees, const ScanConfig& config, FileIndex& index,
                 const ContentExtractor& extractor, const Progress& progress = {},
                 const ShouldCancel& shouldCancel = {}, const OnIndexed& onIndexed = {},
                 const Environment& environment = {});

// Applies a list of changed paths (real paths from events), each distinct path
// once (a path reached through several roots under each of them), committing every
// 200 paths. Never throws: a path that fails is passed
// over and the next one follows. Returns true when every path was applied and
// committed; false tells the caller that the changes were not all stored, so
// the catch-up position must not move past them. Once `shouldCancel` answers
// true the remaining paths are left, and so is a file whose reading was under
// way (its text may have been given up), so that a later walk reads it whole.
bool update(const std::vector<std::string>& events, const ScanConfig& config, FileIndex& index,
            const ContentExtractor& extractor, const OnIndexed& onIndexed = {},
            const Environment& environment = {}, const ShouldCancel& shouldCancel = {});

// Brings one index path up to date: removes it (and everything under it) when it
// is gone, writes it when it belongs in the index, else does nothing. Opens no
// batch of its own. A path whose root is gone is left alone: an unmounted drive
// keeps its rows. Throws IndexError.
void update(const std::string& path, const ScanConfig& config, FileIndex& index,
            const ContentExtractor& extractor, const OnIndexed& onIndexed = {},
            const Environment& environment = {});

// Writes rows afresh as their files are now, each as update(path) does: rows found out of
// step with the configuration (contents to be read, or to be dropped). The paths are the
// index's own, as stored under their roots, and are not taken for real paths. Commits every
// 200 paths; never throws. False when not every path was written: one failed, or
// `shouldCancel` stopped the list (a file whose reading was under way is then left as it was).
bool refresh(const std::vector<std::string>& indexPaths, const ScanConfig& config, FileIndex& index,
             const ContentExtractor& extractor, const OnIndexed& onIndexed = {},
             const Environment& environment = {}, const ShouldCancel& shouldCancel = {});

// Whether a file found missing at `path` (an index path) is out of reach rather than deleted:
// the nearest folder above it whose file system a walk recorded is gone as a whole, or is an
// empty folder on another file system now (the folder of a drive that is away).
bool outOfReach(const std::string& path, FileIndex& index, const Environment& environment = {});

// The roots' (chosen, real) pairs in configured order; roots whose real path
// cannot be resolved, or leads into /proc, /sys or /dev, are left out.
RootMapping rootMapping(const std::vector<std::string>& roots);
// The event path in its root's configured form: the first pair whose real path is
// the event path or a folder above it; an event under no pair comes back unchanged.
std::string indexPath(const std::string& eventPath, const RootMapping& mapping);
std::string indexPath(const std::string& eventPath, const std::vector<std::string>& roots);
// The event path in the form of every root that reaches it (roots that overlap through
// a link each hold their own rows of what they share), in mapping order and each form
// once; an event under no pair comes back unchanged, alone.
std::vector<std::string> indexPaths(const std::string& eventPath, const RootMapping& mapping);

// The extra names under which an application is found (its display name when that
// differs from its file name).
std::vector<std::string> alternateNames(const FileRecord& record,
                                        const AppDisplayNames* displayNames = nullptr);

} // namespace Scanner
} // namespace tarvello
