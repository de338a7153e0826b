#pragma once
// A failure seam for tests of reading the history: while one of these lives, reading an item
// of the history file throws std::bad_alloc, as running out of memory would (process-wide).

namespace tarvello::ClipHistoryFile::testing {

class ScopedOutOfMemory {
  public:
    ScopedOutOfMemory();
    ~ScopedOutOfMemory();
    ScopedOutOfMemory(const ScopedOutOfMemory&) = delete;
    ScopedOutOfMemory& operator=(const ScopedOutOfMemory&) = delete;

  private:
    bool previous_;
};

} // namespace tarvello::ClipHistoryFile::testing
