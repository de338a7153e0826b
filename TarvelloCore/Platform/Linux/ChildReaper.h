#pragma once
// The program as the reaper of what its children leave behind.
//
// A script may start something that leaves the script's process group (setsid) or
// whose parent ends first. Once the program is a child subreaper, such orphans become
// its own children instead of escaping to init: they can still be found and ended, and
// the program must reap them when they end, or they stay as zombies.
//
// Reaping an orphan must never take the exit status of a child some part of the
// program is waiting for. So a part that waits for its own children starts each one
// while holding spawning() and marks it with own(); it calls disown() once it has
// reaped it. Every other child that has ended is reaped here, from a thread of its own
// every few seconds and whenever reapOrphans() is called. (QProcess::startDetached
// reaps its short-lived middle process itself and ignores the outcome, so it is safe.)
//
// An orphan carries no parent that leads back to the script it came from; a stopped
// script's run recognises its own by their process group or session (Descendants), so
// an application the user opened meanwhile is never taken for a script's leftover.

#include "Platform/Linux/ProcessTable.h"

#include <mutex>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

namespace tarvello {

class ChildReaper {
  public:
    // The one reaper of this process.
    static ChildReaper& process();

    // Makes the program a child subreaper and starts the periodic reaping; once per
    // process, later calls do nothing. False when the system refused.
    bool adoptOrphans();
    bool adopting() const;

    // Held while a child that will be waited for is started and marked.
    std::unique_lock<std::mutex> spawning();
    // Marks a child as waited for by its starter; call while holding spawning().
    void own(pid_t child);
    // The starter has reaped it (or given up on it).
    void disown(pid_t child);

    // The children of this process in `table` that nobody waits for: the orphans it
    // adopted (and short-lived helpers of libraries).
    std::vector<pid_t> adopted(const std::vector<processtable::Link>& table) const;

    // Reaps every ended child nobody waits for; returns how many were reaped.
    int reapOrphans();

  private:
    ChildReaper() = default;

    mutable std::mutex lock_;
    std::unordered_set<pid_t> owned_;
    bool adopting_ = false;
};

} // namespace tarvello
