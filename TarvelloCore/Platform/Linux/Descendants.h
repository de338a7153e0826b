#pragma once
// Everything a child process started, wherever it went: processes that left the
// child's process group (setsid) are still its descendants by their parents. They are
// found through /proc and held by pidfd from then on, so they stay known after their
// parent ends and a process number used again meanwhile is never signalled. One that
// cannot be held (the kernel has no pidfds) is never signalled by its number: then only
// the child and its group are.
//
// A process whose parent ended (a double fork) has no parent left to lead to it. Where
// the program adopts orphans, such a process has become the program's child; it counts
// as the child's when it is in the child's process group or in the group or session of
// a process known to descend from the child (an application opened for the user is
// never in one of those).

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace tarvello {

class ChildReaper;

class Descendants {
  public:
    // `child` is a child of this process that is not reaped yet. `orphans` is the
    // reaper when this process adopts orphans, else null.
    Descendants(pid_t child, const ChildReaper* orphans);
    ~Descendants();
    Descendants(const Descendants&) = delete;
    Descendants& operator=(const Descendants&) = delete;

    // Looks for descendants not known yet, then sends `signal` to every known one.
    void signal(int signal);
    // Ends them all: the child's group and every descendant are stopped first, round
    // after round until no new one appears, so none can start another while they are
    // killed; then each is sent SIGKILL.
    void kill();
    // Waits up to `seconds` for the known ones to end; true when all did.
    bool awaitEnd(double seconds);

    std::vector<pid_t> known() const;

  private:
    struct Process {
        pid_t pid;
        int pidfd; // holds it
    };

    static bool running(const Process& process);
    // Adds the descendants found now; returns how many were new.
    std::size_t find();
    void send(const Process& process, int signal) const;

    bool isKnown(pid_t pid) const;

    pid_t child_;
    const ChildReaper* orphans_;
    std::vector<Process> known_;
    std::vector<pid_t> lineage_; // the child and every process ever known to descend from it
};

} // namespace tarvello
