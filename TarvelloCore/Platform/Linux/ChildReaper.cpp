#include "Platform/Linux/ChildReaper.h"

#include "Platform/Linux/ProcessTable.h"

#include <cerrno>
#include <chrono>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvello {

namespace {

// How often orphans that ended on their own are looked for.
constexpr auto reapPeriod = std::chrono::seconds(5);

} // namespace

ChildReaper& ChildReaper::process() {
    // Never destroyed: the reaping thread may still run while the program exits.
    static ChildReaper* reaper = new ChildReaper();
    return *reaper;
}

bool ChildReaper::adoptOrphans() {
    {
        std::lock_guard hold(lock_);
        if (adopting_) return true;
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return false;
        adopting_ = true;
    }
    try {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(reapPeriod);
                reapOrphans();
            }
        }).detach();
    } catch (...) {
        // Without the thread, orphans are still reaped after each run that asks for it.
    }
    return true;
}

bool ChildReaper::adopting() const {
    std::lock_guard hold(lock_);
    return adopting_;
}

std::unique_lock<std::mutex> ChildReaper::spawning() {
    return std::unique_lock(lock_);
}

void ChildReaper::own(pid_t child) {
    owned_.insert(child);
}

void ChildReaper::disown(pid_t child) {
    std::lock_guard hold(lock_);
    owned_.erase(child);
}

std::vector<pid_t> ChildReaper::adopted(const std::vector<processtable::Link>& table) const {
    std::lock_guard hold(lock_);
    const pid_t self = ::getpid();
    std::vector<pid_t> orphans;
    for (const processtable::Link& link : table)
        if (link.parent == self && owned_.count(link.pid) == 0) orphans.push_back(link.pid);
    return orphans;
}

int ChildReaper::reapOrphans() {
    // The children are found under the lock, so a child started meanwhile is either
    // already marked or not yet there.
    std::lock_guard hold(lock_);
    const pid_t self = ::getpid();
    int reaped = 0;
    for (const processtable::Link& link : processtable::read()) {
        if (link.parent != self || owned_.count(link.pid) != 0) continue;
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(link.pid, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == link.pid) ++reaped;
    }
    return reaped;
}

} // namespace tarvello
