#pragma once
// Scheduling hints for the calling thread (Linux: per-thread nice values and names).

#include <string_view>

namespace tarvello::platform {

// Makes the calling thread `steps` nice levels nicer than the process (0 leaves it
// as it is). Only ever lowers priority, so no privilege is needed; false on failure.
bool lowerCurrentThreadPriority(int steps);

// Names the calling thread for debuggers and `top -H` (cut to 15 bytes).
void setCurrentThreadName(std::string_view name);

} // namespace tarvello::platform
