#pragma once
// Whether a process still runs, as its /proc entry shows: one that has ended but was not yet
// collected by its parent (a zombie) has ended. And when it started, which tells a process from
// one that got its number later: a process number is given again only after its holder ended.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello::ProcessState {

// `procRoot` is "/proc" except in tests. False when the entry is gone or cannot be read.
bool runs(long pid, const std::string& procRoot = "/proc");

// When the process started, in clock ticks (sysconf(_SC_CLK_TCK), 100 a second) after the
// system started, counting time asleep: field 22 of its "stat". Nothing when it cannot be read.
std::optional<std::uint64_t> startTick(long pid, const std::string& procRoot = "/proc");
// The number of the process's parent now (field 4 of its "stat"): 0 when it cannot be read, or
// the process has none in this program's pid namespace.
long parent(long pid, const std::string& procRoot = "/proc");
// The clock tick the system is in now, on the clock start ticks are counted on (CLOCK_BOOTTIME):
// a process whose start tick is later started after this moment.
std::uint64_t currentTick();

} // namespace tarvello::ProcessState
