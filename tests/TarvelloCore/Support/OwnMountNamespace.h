#pragma once
// Runs test work on a thread with a mount namespace of its own, whose mounts reach no other
// process and end with the thread: the work may bind-mount folders as a user's drive would be
// mounted. Mount namespaces belong to each thread; every thread the work starts (a watcher's,
// an engine's queues) shares the work's. Needs the rights to make mounts (root in the
// container the tests run in).

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "Support/Concurrency.h"

namespace tarvello::testing {

// Runs `work` on such a thread and waits for it; false (with `why` said) when no namespace of
// its own could be had (the work did not run).
inline bool runInOwnMountNamespace(const std::function<void()>& work, std::string& why) {
    // The shared pool's threads are made here, in the process's namespace: they outlive the work.
    ThreadPool::shared();
    bool ran = false;
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            why = "no mount namespace of its own (unshare: " + std::string(std::strerror(errno)) + ")";
            return;
        }
        // Nothing mounted here reaches the namespace the process started in.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = "mounts could not be made private (" + std::string(std::strerror(errno)) + ")";
            return;
        }
        ran = true;
        work();
    });
    thread.join();
    return ran;
}

} // namespace tarvello::testing
