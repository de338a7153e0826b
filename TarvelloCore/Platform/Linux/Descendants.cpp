#include "Platform/Linux/Descendants.h"

#include "Platform/Linux/ChildReaper.h"
#include "Platform/Linux/Pidfd.h"
#include "Platform/Linux/ProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace tarvello {

namespace {

// Rounds of stopping before the kill; each round stops what the one before found.
constexpr int mostFreezeRounds = 50;

} // namespace

Descendants::Descendants(pid_t child, const ChildReaper* orphans)
    : child_(child), orphans_(orphans), lineage_{child} {}

Descendants::~Descendants() {
    for (const Process& process : known_)
        if (process.pidfd >= 0) ::close(process.pidfd);
}

bool Descendants::running(const Process& process) {
    return pidfd::running(process.pidfd);
}

std::vector<pid_t> Descendants::known() const {
    std::vector<pid_t> pids;
    for (const Process& process : known_)
        pids.push_back(process.pid);
    return pids;
}

bool Descendants::isKnown(pid_t pid) const {
    return std::any_of(known_.begin(), known_.end(), [&](const Process& p) { return p.pid == pid; });
}

std::size_t Descendants::find() {
    const std::vector<processtable::Link> table = processtable::read();
    // Only a known process that has not ended leads further: the number of one that
    // ended may already belong to someone else.
    std::vector<pid_t> roots{child_};
    for (const Process& process : known_)
        if (running(process)) roots.push_back(process.pid);
    std::vector<pid_t> found;
    const processtable::Link* child = processtable::find(table, child_);
    if (orphans_ && child) {
        const auto inLineage = [&](pid_t id) {
            return std::find(lineage_.begin(), lineage_.end(), id) != lineage_.end();
        };
        for (const pid_t orphan : orphans_->adopted(table)) {
            const processtable::Link* link = processtable::find(table, orphan);
            if (orphan == child_ || !link || link->started < child->started) continue;
            if (!inLineage(link->group) && !inLineage(link->session)) continue;
            found.push_back(orphan);
            roots.push_back(orphan);
        }
    }
    for (const pid_t pid : processtable::descendants(table, roots))
        found.push_back(pid);

    std::size_t added = 0;
    for (const pid_t pid : found) {
        if (isKnown(pid)) continue;
        const processtable::Link* link = processtable::find(table, pid);
        if (!link) continue;
        // Held first, then checked: the number must still name the process the table
        // showed. One that ended meanwhile (its number perhaps given to another), or one
        // that cannot be held, is left alone.
        const int pidfd = pidfd::open(pid);
        if (pidfd < 0) continue;
        const pid_t now = processtable::parentOf(pid);
        if (now != link->parent && now != ::getpid()) {
            ::close(pidfd);
            continue;
        }
        known_.push_back({pid, pidfd});
        lineage_.push_back(pid);
        ++added;
    }
    return added;
}

void Descendants::send(const Process& process, int signal) const {
    pidfd::send(process.pidfd, signal);
}

void Descendants::signal(int signal) {
    find();
    for (const Process& process : known_)
        send(process, signal);
}

void Descendants::kill() {
    // The child is not reaped yet, so its group number is still its own.
    ::kill(-child_, SIGSTOP);
    ::kill(child_, SIGSTOP);
    for (const Process& process : known_)
        send(process, SIGSTOP);
    for (int round = 0; round < mostFreezeRounds; ++round) {
        const std::size_t before = known_.size();
        find();
        for (std::size_t i = before; i < known_.size(); ++i)
            send(known_[i], SIGSTOP);
        if (known_.size() == before) break;
    }
    for (const Process& process : known_)
        send(process, SIGKILL);
    ::kill(-child_, SIGKILL);
    ::kill(child_, SIGKILL);
}

bool Descendants::awaitEnd(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (const Process& process : known_) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{process.pidfd, POLLIN, 0};
            const int n = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (n > 0) break;
            if (n < 0 && errno == EINTR) continue;
            return false; // time is up, or the descriptor cannot be watched
        }
    }
    return true;
}

} // namespace tarvello
