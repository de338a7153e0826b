#pragma once
// A named pipe where a data file belongs. A reader that opens it without care waits
// for a writer for ever; finishesWithin() runs such a reader with a limit and, when the
// limit passes, plays the writer once so that the test ends with a failure, not a hang.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::testing {

inline void makePipe(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

// True when `work` returned within `seconds`. Otherwise the pipe at `pipePath` is opened
// for writing and closed at once, which lets a reader blocked on it see its end.
inline bool finishesWithin(const std::function<void()>& work, const std::string& pipePath,
                           double seconds = 5) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool inTime = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    if (!inTime) {
        const int fd = ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    runner.join();
    return inTime;
}

inline bool isPipe(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace tarvello::testing
