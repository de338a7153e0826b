#include "Platform/Linux/ProcessState.h"

#include "Support/FileIO.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace tarvello::ProcessState {
namespace {

std::optional<std::string> statOf(long pid, const std::string& procRoot) {
    if (pid <= 0) return std::nullopt;
    return fileio::readRegularFileStart(procRoot + "/" + std::to_string(pid) + "/stat", 4096);
}

} // namespace

bool runs(long pid, const std::string& procRoot) {
    const auto stat = statOf(pid, procRoot);
    if (!stat) return false;
    // "PID (NAME) STATE …": the name may hold spaces and ")", so the state follows its last ")".
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

namespace {

// Field `wanted` (3 or later: those after the name) of a process's "stat", as a number.
std::optional<std::uint64_t> numberField(long pid, const std::string& procRoot, int wanted) {
    const auto stat = statOf(pid, procRoot);
    if (!stat) return std::nullopt;
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Field 3 (the state) follows the name.
    std::size_t at = close + 1;
    for (int field = 3; field <= wanted; ++field) {
        while (at < stat->size() && (*stat)[at] == ' ')
            ++at;
        if (at >= stat->size()) return std::nullopt;
        if (field == wanted) break;
        while (at < stat->size() && (*stat)[at] != ' ')
            ++at;
    }
    const char* begin = stat->c_str() + at;
    if (*begin < '0' || *begin > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 10);
    if (errno != 0 || (*end != ' ' && *end != '\n' && *end != '\0')) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

} // namespace

std::optional<std::uint64_t> startTick(long pid, const std::string& procRoot) {
    return numberField(pid, procRoot, 22);
}

long parent(long pid, const std::string& procRoot) {
    const auto number = numberField(pid, procRoot, 4);
    return number ? static_cast<long>(*number) : 0;
}

std::uint64_t currentTick() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    long perSecond = ::sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) perSecond = 100;
    // The kernel rounds a start time down to its tick; so is this.
    return static_cast<std::uint64_t>(now.tv_sec) * static_cast<std::uint64_t>(perSecond) +
           static_cast<std::uint64_t>(now.tv_nsec) /
               (1'000'000'000ULL / static_cast<std::uint64_t>(perSecond));
}

} // namespace tarvello::ProcessState
