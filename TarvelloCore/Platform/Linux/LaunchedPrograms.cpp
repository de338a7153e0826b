#include "Platform/Linux/LaunchedPrograms.h"

#include "Platform/Linux/Pidfd.h"
#include "Platform/Linux/ProcessState.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace tarvello {

LaunchedPrograms::LaunchedPrograms(std::string procRoot) : procRoot_(std::move(procRoot)) {}

LaunchedPrograms::~LaunchedPrograms() {
    for (const auto& launched : launched_)
        ::close(launched.pidfd);
}

void LaunchedPrograms::dropEnded() {
    std::erase_if(launched_, [](const Launched& launched) {
        if (pidfd::running(launched.pidfd)) return false;
        ::close(launched.pidfd);
        return true;
    });
}

void LaunchedPrograms::add(const std::string& desktopId, long pid) {
    if (pid <= 1 || desktopId.empty()) return;
    const int descriptor = pidfd::open(static_cast<pid_t>(pid));
    if (descriptor < 0) return; // it cannot be held: it proves nothing
    const std::lock_guard lock(mutex_);
    dropEnded();
    launched_.push_back({desktopId, pid, descriptor});
}

bool LaunchedPrograms::descends(long pid, const std::string& desktopId) {
    const std::lock_guard lock(mutex_);
    dropEnded();
    std::optional<std::uint64_t> started = ProcessState::startTick(pid, procRoot_);
    // Each step goes to a parent, which started no later than its child: the walk ends at the
    // first process (or at one whose parent cannot be read), however the numbers fall.
    while (pid > 1 && started) {
        for (const auto& launched : launched_) {
            // The number is the launched process's only while that one runs.
            if (launched.pid == pid && launched.desktopId == desktopId && pidfd::running(launched.pidfd))
                return true;
        }
        const long parent = ProcessState::parent(pid, procRoot_);
        const auto parentStarted = ProcessState::startTick(parent, procRoot_);
        // A parent that ended since is not one: its number may name a later process by now.
        if (parent <= 0 || parent == pid || !parentStarted || *parentStarted > *started) return false;
        pid = parent;
        started = parentStarted;
    }
    return false;
}

std::size_t LaunchedPrograms::size() {
    const std::lock_guard lock(mutex_);
    dropEnded();
    return launched_.size();
}

} // namespace tarvello
