#pragma once
// Whether a process still runs, as its /proc entry shows: one that has ended but was not yet
// collected by its parent (a zombie) has ended.

#include <string>

namespace tarvello::ProcessState {

// `procRoot` is "/proc" except in tests. False when the entry is gone or cannot be read.
bool runs(long pid, const std::string& procRoot = "/proc");

} // namespace tarvello::ProcessState
