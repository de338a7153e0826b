#pragma once
// Runs test work on a thread that the file rights of the superuser do not reach, so that
// a folder the test makes unreadable is unreadable to the work, as it would be to any
// other user. The tests run as root in containers, where the capabilities that pass over
// file modes open every folder. Capabilities belong to each thread: the work's thread
// drops those two from its effective set, and every thread it starts (a watcher's, an
// engine's queues) inherits that; the test's own thread keeps them, to clean up.

#include "Support/Concurrency.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace tarvello::testing {

// Runs `work` on such a thread and waits for it; false when the rights could not be
// given up (the work did not run).
inline bool runWithoutRightsOverride(const std::function<void()>& work) {
    // The shared pool's threads are made with the process's own rights, not from the
    // work's thread: they outlive it and serve the tests that follow.
    ThreadPool::shared();
    bool ran = false;
    std::thread thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        data[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header, data) != 0) return;
        ran = true;
        work();
    });
    thread.join();
    return ran;
}

} // namespace tarvello::testing
