#pragma once
// What every job of the scanner works through: the running system where the caller gave
// nothing of its own, and the index's batches, committed as rows are written.

#include "Indexing/Scanner.h"
#include "Platform/FolderReader.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvello {

class AppDisplayNames;
class FileIndex;

namespace Scanner::detail {

const AppDisplayNames& systemDisplayNames();

// The environment with every empty member filled in from the running system.
class System {
  public:
    explicit System(const Environment& environment);

    FolderReader& reader();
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

    void rowWritten();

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
    explicit WalkCache(FileIndex& index);
    ~WalkCache();
    WalkCache(const WalkCache&) = delete;
    WalkCache& operator=(const WalkCache&) = delete;

  private:
    void resize(const char* pragma);
    FileIndex& index_;
};

// Commits a batch left open on the way out of a failing call; its own failure
// must not hide the error already on its way.
void closeBatchQuietly(FileIndex& index);

} // namespace Scanner::detail
} // namespace tarvello
