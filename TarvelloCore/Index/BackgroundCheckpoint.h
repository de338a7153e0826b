#pragma once
// While a long walk writes, the pages its commits add to the write-ahead log are copied
// into the index file on a thread and connection of their own, instead of at the end of
// the writing thread's commits (SQLite's own checkpoint after every commit that leaves
// 1,000 or more pages in the log). The writing thread then spends its time writing.
//
// A log starts over only once all of it has been copied and no reader still reads from it,
// at the start of the next write; a log copied beside a writer that never pauses would never
// start over and would grow with the walk. So once the log holds `restartPages`, the writing
// thread waits for the copy under way, copies the rest itself and gives the readers of the
// log a moment (`readerWait`) to finish: the log stays within `restartPages` and one batch,
// also while other processes search the index every fraction of a second. A reader that
// keeps its snapshot longer costs each commit that moment at most, and the log starts over
// at the first commit after it is done.
//
// Lives for one walk. When it ends, SQLite's own checkpoints return, and the rest of the log
// is copied and the log file cut back to nothing, so that an idle index keeps no large log
// on disk. An index without a file, or one whose second connection cannot be opened, keeps
// SQLite's own checkpoints throughout.

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tarvello {

class FileIndex;

class BackgroundCheckpoint final {
  public:
    // SQLite's own threshold: a commit that leaves fewer pages in the log copies nothing.
    static constexpr int defaultFirstPages = 1000;
    // 64 MiB with the 16 KiB pages of a new index: with a batch of a long walk (up to about
    // 50 MB) on top, the log stays well under 160 MB.
    static constexpr int defaultRestartPages = 4096;
    // How long the writer waits for readers of the log to finish before it starts it over.
    static constexpr int readerWaitMs = 250;

    explicit BackgroundCheckpoint(FileIndex& index, int firstPages = defaultFirstPages,
                                  int restartPages = defaultRestartPages);
    ~BackgroundCheckpoint();
    BackgroundCheckpoint(const BackgroundCheckpoint&) = delete;
    BackgroundCheckpoint& operator=(const BackgroundCheckpoint&) = delete;

    // Whether copies run on the thread of their own (false: SQLite's own checkpoints).
    bool active() const { return copier_ != nullptr; }

  private:
    static int afterCommit(void* self, sqlite3* writer, const char* database, int pages);
    void copyOnThread();
    void waitUntilIdle();

    sqlite3* writer_;
    sqlite3* copier_ = nullptr;
    const int firstPages_;
    const int restartPages_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool wanted_ = false;
    bool copying_ = false;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace tarvello
