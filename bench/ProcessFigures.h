#pragma once
// What a benchmark reads of its own process: resident memory now and at its peak, and the
// processor time of the calling thread. Linux only, from /proc and the thread's clock.

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace tarvello::bench {

// The resident memory now, from /proc/self/statm.
inline long residentKilobytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory since the start or the last resetPeak(), from /proc/self/status.
inline long peakKilobytesSinceReset() {
    long peak = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
        std::fclose(status);
    }
    return peak;
}

// Lets the peak go, so that what follows is measured on its own.
inline void resetPeak() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The processor time the calling thread has used, in seconds.
inline double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `work` in a child process, so that its memory is its own, and hands back the figures it
// made (a plain record, sent through a pipe); nothing when the child ended without them.
template <typename Figures> std::optional<Figures> inChildProcess(const std::function<Figures()>& work) {
    static_assert(std::is_trivially_copyable_v<Figures>);
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Figures figures = work();
        if (::write(channel[1], &figures, sizeof figures) != sizeof figures) ::_exit(2);
        ::_exit(0);
    }
    ::close(channel[1]);
    Figures figures;
    const bool got = ::read(channel[0], &figures, sizeof figures) == sizeof figures;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got) return std::nullopt;
    return figures;
}

} // namespace tarvello::bench
