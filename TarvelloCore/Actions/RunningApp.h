#pragma once
// A running application that can be quit.

#include <string>

namespace tarvello {

struct RunningApp {
    std::string name;     // the application's display name
    std::string bundleID; // its identifier (desktop-file id or WM_CLASS on Linux)

    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

} // namespace tarvello
