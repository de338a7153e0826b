#pragma once
// How a script or a Shortcut is started: the executable and its arguments.

#include <string>
#include <vector>

namespace tarvello {

struct Invocation {
    std::string tool;                   // absolute path of the executable
    std::vector<std::string> arguments; // passed unchanged

    friend bool operator==(const Invocation&, const Invocation&) = default;
};

} // namespace tarvello
