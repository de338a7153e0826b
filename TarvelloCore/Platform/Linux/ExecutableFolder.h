#pragma once
// Where the running program's executable lives, for the helper programs installed beside it.

#include <optional>
#include <string>

namespace tarvello::platform {

// The folder of the running executable ("/proc/self/exe"); nothing when it cannot be read.
std::optional<std::string> executableFolder();

} // namespace tarvello::platform
