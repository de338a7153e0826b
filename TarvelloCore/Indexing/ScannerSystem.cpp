/*
 * Supplies the reader, clock and application names a job works with, and decides when written rows
 * are committed. BatchMeter times its batches by System's clock, so the System must outlive it.
 */
#include "Indexing/ScannerSystem.h"

#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Platform/AppDisplayNames.h"
#include "Platform/FolderReader.h"

#include <chrono>

namespace tarvello::Scanner::detail {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

const AppDisplayNames& systemDisplayNames() {
    static const std::unique_ptr<AppDisplayNames> names = AppDisplayNames::system();
    return *names;
}

System::System(const Environment& environment)
    : environment_(environment), uptime_(environment.uptime ? environment.uptime : steadySeconds),
      displayNames_(environment.displayNames ? environment.displayNames : &systemDisplayNames()) {}

FolderReader& System::reader() {
    if (environment_.reader) return *environment_.reader;
    // Made on first request and then kept, so a job that needs no reader creates none.
    if (!ownReader_) ownReader_ = makeSystemFolderReader();
    return *ownReader_;
}

void BatchMeter::rowWritten() {
    if (pending_ == 0) start_ = system_.uptime();
    ++pending_;
    // Only committed rows count here: after nine batches of 500 the limit is still 500, after the
    // tenth (5,000) it is 50,000.
    const int limit = committed_ < longWalkRows ? batchRows : longWalkBatchRows;
    if (pending_ >= limit || system_.uptime() - start_ >= batchSeconds) {
        committed_ += pending_;
        pending_ = 0;
        index_.commitBatch();
    }
}

WalkCache::WalkCache(FileIndex& index) : index_(index) {
    resize("PRAGMA cache_size=-16384");
}

WalkCache::~WalkCache() {
    resize("PRAGMA cache_size=-2000");
}

// Only memory is at stake: a cache that cannot be resized keeps its size.
void WalkCache::resize(const char* pragma) {
    // The destructor comes through here too, and an exception escaping from it would end the
    // process.
    try {
        index_.execute(pragma);
    } catch (const IndexError&) {
    }
}

void closeBatchQuietly(FileIndex& index) {
    try {
        index.commitBatch();
    } catch (const IndexError&) {
    }
}

} // namespace tarvello::Scanner::detail
