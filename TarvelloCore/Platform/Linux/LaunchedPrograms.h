#pragma once
// The processes this program started for desktop entries, each with the entry's desktop id,
// held by pidfd (never by number). A process proves to be
// an entry's application by descent: it is one this program started for that entry, or a
// descendant of one (its parents, read from /proc, lead there, each started no later than the
// process below it, so that a number given again since cannot pass). A process that `exec`s
// keeps its number and stays the same process, so what `env` or a shell's "exec" runs is the
// process started. One that ended is let go: what it started has other parents since, and its
// number may go to anyone. Safe to use from any thread.

#include <mutex>
#include <string>
#include <vector>

namespace tarvello {

class LaunchedPrograms {
  public:
    // `procRoot` is "/proc" except in tests.
    explicit LaunchedPrograms(std::string procRoot = "/proc");
    ~LaunchedPrograms();
    LaunchedPrograms(const LaunchedPrograms&) = delete;
    LaunchedPrograms& operator=(const LaunchedPrograms&) = delete;

    // Records `pid`, just started for the entry `desktopId`. Call while the number is surely that
    // process's: a child of this program not yet collected. Those that ended are let go.
    void add(const std::string& desktopId, long pid);
    // Whether the process `pid` is one started for `desktopId` that still runs, or descends
    // from one.
    bool descends(long pid, const std::string& desktopId);
    // How many are held (those that ended are let go here as well).
    std::size_t size();

  private:
    struct Launched {
        std::string desktopId;
        long pid = 0;
        int pidfd = -1;
    };
    void dropEnded(); // with mutex_ held

    std::string procRoot_;
    std::mutex mutex_;
    std::vector<Launched> launched_;
};

} // namespace tarvello
