#pragma once
// Watching processes a test's child left behind: whether they still run, are only
// waiting to be reaped, or are gone; killed when the watch ends, so a failing test
// leaves nothing running.

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tarvello::testing {

class ProcessWatch {
  public:
    explicit ProcessWatch(std::vector<pid_t> pids) : pids_(std::move(pids)) {}
    ~ProcessWatch() {
        for (pid_t pid : pids_)
            if (isRunning(pid)) ::kill(pid, SIGKILL);
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // The process numbers a child printed, one a line.
    static std::vector<pid_t> pidsIn(const std::string& lines) {
        std::vector<pid_t> pids;
        std::istringstream in(lines);
        for (long pid = 0; in >> pid;)
            if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
        return pids;
    }

    // The state letter of /proc/<pid>/stat ('R', 'S', 'Z', …); 0 when there is no such process.
    static char state(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return 0;
        return stat[close + 2];
    }
    static bool isRunning(pid_t pid) {
        const char s = state(pid);
        return s != 0 && s != 'Z' && s != 'X';
    }
    // Waits (up to five seconds) for the process to stop running; true when it did.
    static bool waitUntilEnded(pid_t pid) {
        return waitFor([&] { return !isRunning(pid); });
    }
    // Waits (up to five seconds) for the process to be gone altogether, reaped.
    static bool waitUntilReaped(pid_t pid) {
        return waitFor([&] { return state(pid) == 0; });
    }

  private:
    template <typename Condition> static bool waitFor(Condition done) {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    std::vector<pid_t> pids_;
};

} // namespace tarvello::testing
